/*
 * Small status displays: a lamp lit according to a state, a lane that draws a value as a bar with
 * up to four marks, and a readout that starts hidden. The setters for state and value return early
 * when nothing worth showing has changed; otherwise they store the new content and ask for a
 * repaint. Lamp and lane keep a spoken description beside the picture, so assistive technology can
 * read the same information.
 */
#include "kv/Indicators.h"

namespace kv
{
namespace
{
constexpr float laneRepaintThreshold = 0.002f;
}

Lamp::Lamp (const juce::String& title)
{
    setTitle (title);
    setDescription (title + ": off");
    setInterceptsMouseClicks (false, false);
}

void Lamp::setState (State newState, const juce::String& word)
{
    // An empty word is spoken as "off" whatever the state, so a lit lamp needs a word from its
    // caller. The test below compares the wording too, because it can change while the state does
    // not.
    const auto description = getTitle() + ": " + (word.isNotEmpty() ? word : juce::String ("off"));
    if (newState == state && description == getDescription())
        return;
    state = newState;
    setDescription (description);
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    repaint();
}

void Lamp::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    const int number = (int) state;
    if (skin != nullptr && skin->lamp != nullptr)
    {
        const int n = skin->manifest.frames ("lamp", 3);
        // A state number beyond 3 counts as 3, and the result is then held within the strip: with
        // three frames, state 3 shows frame 2, the last one.
        const int frame = juce::jlimit (0, n - 1, number >= 0 && number <= 3 ? number : 3);
        if (skin->lamp->drawFrame (g, r, skin->pixelScale (g), frame, n))
            return;
    }

    const auto colour = state == State::off ? colours::outline
                        : state == State::warn ? colours::warn
                        : state == State::good ? colours::good
                                               : colours::accent;
    const float d = std::min (r.getWidth(), r.getHeight());
    const float inset = 0.12f * d;
    const float diameter = std::max (0.0f, d - 2.0f * inset);
    const auto circle = juce::Rectangle<float> (diameter, diameter).withCentre (r.getCentre());
    g.setColour (colour);
    g.fillEllipse (circle);
    if (state != State::off)
    {
        g.setColour (colour.withAlpha (0.25f));
        g.fillEllipse (circle.expanded (0.14f * d));
    }
    g.setColour (colours::background.withAlpha (0.6f));
    g.drawEllipse (circle, std::max (0.06f * d, 1.0f));
}

std::unique_ptr<juce::AccessibilityHandler> Lamp::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

//==============================================================================
Lane::Lane (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

void Lane::setValue (float newValue, const juce::String& spoken)
{
    const float v = juce::jlimit (0.0f, 1.0f, newValue);
    // Compared with the last value accepted, so slow drift still adds up: from 0.500, a step to
    // 0.501 is skipped, but 0.503 is drawn. A spoken text passes in any case.
    if (std::abs (v - value) < laneRepaintThreshold && spoken.isEmpty())
        return;
    value = v;
    if (spoken.isNotEmpty())
        setDescription (getTitle() + ": " + spoken);
    repaint();
}

void Lane::setMark (int index, float position, juce::Colour markColour, const juce::String& label)
{
    if (index < 0 || index > 3)
        return;
    marks[index] = { juce::jlimit (0.0f, 1.0f, position), markColour, label, true };
    repaint();
}

void Lane::clearMarks()
{
    for (auto& m : marks)
        m = {};
    repaint();
}

void Lane::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    drawReadoutFrame (g, skin, r, skin != nullptr ? skin->pixelScale (g) : g.getInternalContext().getPhysicalPixelScaleFactor(), 3.0f);

    const float m = 0.22f * r.getHeight();
    const float w = std::max (0.0f, r.getWidth() - 2.0f * m), h = std::max (0.0f, r.getHeight() - 2.0f * m);
    if (w <= 0.0f || h <= 0.0f)
        return;
    const float left = r.getX() + m, top = r.getY() + m;

    float barX = left, barWidth = std::max (0.0f, value * w);
    // Here 0.5 is the resting point and the bar grows from the middle. In a lane 100 wide, 0.25
    // gives f = -25, so the bar runs from 25 to 50.
    if (bipolar)
    {
        const float f = (value - 0.5f) * w;
        const float middle = left + w / 2.0f;
        barX = std::min (middle + f, middle);
        barWidth = std::abs (f);
    }
    g.setColour (colour);
    g.fillRect (barX, top, barWidth, h);

    for (const auto& mark : marks)
        if (mark.visible)
        {
            g.setColour (mark.colour);
            g.fillRect (left + mark.position * w - 1.0f, r.getY(), 2.0f, r.getHeight());
        }
}

std::unique_ptr<juce::AccessibilityHandler> Lane::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

DevReadout::DevReadout()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setVisible (false);
}
} // namespace kv
