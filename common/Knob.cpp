/*
 * Knobs, selectors and value displays for plug-in parameters. A Knob holds a Dial that an
 * attachment ties to the parameter; key presses on the dial go to the parameter as complete
 * gestures, and the change comes back through the slider's onValueChange, which refreshes the
 * value window and notes the time for wantsReadout. The knob passes art name, modulation and host
 * mark to the look-and-feel through the slider's properties. With art for its name, a knob drops
 * the text box and can show a value window while hovered; without it, the text box returns.
 */
#include "kv/Knob.h"

#include <cmath>

namespace kv
{
namespace
{
constexpr int textBoxWidth = 72, textBoxHeight = 18;
constexpr int nameHeight = 18;
constexpr double keyedReadoutMs = 1200.0; // how long a keyed change keeps the readout up

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

//==============================================================================
Dial::Dial (juce::RangedAudioParameter* boundParameter) : parameter (boundParameter)
{
    setWantsKeyboardFocus (true);
}

// Takes a position from 0 to 1 and limits it, so callers may overshoot. The begin and end calls
// frame the change for the host as one edit. Without a parameter the slider is set directly and
// its listeners are told at once.
void Dial::setNormalisedAsGesture (double normalised)
{
    const auto v = (float) juce::jlimit (0.0, 1.0, normalised);
    if (parameter == nullptr)
    {
        setValue (proportionOfLengthToValue (v), juce::sendNotificationSync);
        return;
    }
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (v);
    parameter->endChangeGesture();
}

void Dial::setPlainAsGesture (float plainValue)
{
    // Clipped in plain units before the conversion, which expects a value inside the range: in a
    // range of 0 to 10, a 12 becomes 10 and then 1.0.
    if (parameter != nullptr)
        setNormalisedAsGesture (parameter->convertTo0to1 (parameter->getNormalisableRange().getRange().clipValue (plainValue)));
    else
        setValue (plainValue, juce::sendNotificationSync);
}

// The drag the framework sees moves at a tenth of the pointer's speed while
// Shift is held, counted from where it was, so pressing Shift never jumps.
juce::MouseEvent Dial::moved (const juce::MouseEvent& e)
{
    dragPosition += (e.position - lastPosition) * (float) (e.mods.isShiftDown() ? fineSpeed : 1.0);
    lastPosition = e.position;
    return e.withNewPosition (dragPosition);
}

void Dial::mouseDown (const juce::MouseEvent& e)
{
    // Both positions start at the press. Otherwise the first drag step would include the distance
    // from wherever the last drag ended.
    lastPosition = dragPosition = e.position;
    juce::Slider::mouseDown (e);
}

// Drag and release both go through moved, so the slider sees one continuous path. After a slowed
// drag, the raw release position would lie somewhere else.
void Dial::mouseDrag (const juce::MouseEvent& e) { juce::Slider::mouseDrag (moved (e)); }
void Dial::mouseUp (const juce::MouseEvent& e) { juce::Slider::mouseUp (moved (e)); }

// The knob draws the ring round the dial.
void Dial::focusGained (FocusChangeType cause)
{
    if (auto* knob = getParentComponent())
        focusRing.gained (*knob, cause);
}

void Dial::focusLost (FocusChangeType)
{
    if (auto* knob = getParentComponent())
        focusRing.lost (*knob);
}

bool Dial::keyPressed (const juce::KeyPress& key)
{
    // Steps are taken on the 0 to 1 scale, so a key moves the dial by the same share of its travel
    // whatever the parameter's range.
    const double current = parameter != nullptr ? parameter->getValue() : valueToProportionOfLength (getValue());
    const double step = key.getModifiers().isShiftDown() ? fineKeyStep : keyStep;
    const int code = key.getKeyCode();
    // Stays empty for keys the dial does not use. A number could not mark that, since 0 is a real
    // target.
    std::optional<double> target;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = current + step;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = current - step;
    else if (code == juce::KeyPress::pageUpKey)
        target = current + pageStep;
    else if (code == juce::KeyPress::pageDownKey)
        target = current - pageStep;
    else if (code == juce::KeyPress::homeKey)
        target = 0.0;
    else if (code == juce::KeyPress::endKey)
        target = 1.0;
    // Returning false leaves the key for the components further up.
    if (! target)
        return false;
    if (auto* knob = getParentComponent())
        focusRing.keyUsed (*knob);
    // A target past either end is limited in there, so stepping up at the top stays at the top.
    setNormalisedAsGesture (*target);
    return true;
}

ValueBubble::ValueBubble()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false); // the knob itself tells assistive technology its value
}

// Expects the control's bounds in the parent's coordinates. With a text height of 20 the bubble is
// 32 high with a gap of 14, so a control at y = 100 gets it at 54. A control at y = 30 would put
// it at -16, so it goes below instead.
void ValueBubble::showFor (const juce::String& newText, juce::Rectangle<int> control, float textHeight)
{
    const auto font = LookAndFeel::titleFont (textHeight);
    const int padX = juce::roundToInt (0.6f * textHeight), padY = juce::roundToInt (0.3f * textHeight);
    const int w = juce::roundToInt (font.getStringWidthFloat (newText)) + 2 * padX;
    const int h = juce::roundToInt (textHeight) + 2 * padY;
    const int gap = juce::roundToInt (0.7f * textHeight); // clear of a knob's scale, which reaches past its bounds
    const auto area = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds() : control;
    juce::Rectangle<int> r (w, h);
    r.setCentre (control.getCentreX(), 0);
    r.setY (control.getY() - gap - h >= area.getY() ? control.getY() - gap - h : control.getBottom() + gap);
    r = r.constrainedWithin (area);
    // Only new text needs a repaint of its own; a change of size brings one through setBounds.
    if (newText != text)
    {
        text = newText;
        repaint();
    }
    setBounds (r);
    setVisible (true);
}

void ValueBubble::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    const float corner = 0.3f * r.getHeight();
    g.setColour (colours::panel.withAlpha (0.96f));
    g.fillRoundedRectangle (r, corner);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (r, corner, 1.0f);
    g.setColour (colours::text);
    // Undoes the padding: the height was set to the text height plus twice 0.3 of it, which makes
    // 1.6 times.
    g.setFont (LookAndFeel::titleFont (r.getHeight() / 1.6f));
    g.drawText (text, r, juce::Justification::centred, false);
}

// Turns typed text into a number, or into nothing if it is not a plain decimal. With the label
// "dB", "-3,5 dB" becomes -3.5. The result is not limited to any range; setPlainAsGesture does
// that.
std::optional<float> parseTypedValue (const juce::String& text, const juce::String& label)
{
    auto t = text.trim();
    if (label.isNotEmpty() && t.endsWithIgnoreCase (label))
        t = t.dropLastCharacters (label.length()).trimEnd();
    // A plain decimal number: an optional sign, digits with at most one point
    // (or comma, as many keyboards type it), and nothing else: no exponents,
    // no hexadecimal, no words such as "inf".
    auto digits = t.startsWithChar ('-') || t.startsWithChar ('+') ? t.substring (1) : t;
    int points = 0, figures = 0;
    for (auto c : digits)
    {
        if (c == '.' || c == ',')
            ++points;
        else if (juce::CharacterFunctions::isDigit (c))
            ++figures;
        else
            return std::nullopt;
    }
    // At least one digit, at most one separator and at most 12 digits. So "1,234.5" is refused,
    // while "1,234" is read as 1.234, the comma being a decimal one.
    if (figures == 0 || points > 1 || figures > 12)
        return std::nullopt;
    return (float) t.replaceCharacter (',', '.').getDoubleValue();
}

//==============================================================================
ValueWindow::ValueWindow (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

void ValueWindow::setText (const juce::String& newText, const juce::String& spoken)
{
    const auto description = getTitle() + ": " + (spoken.isNotEmpty() ? spoken : newText);
    // The description is compared as well, because the spoken form can change while the drawn text
    // stays the same.
    if (newText == text && description == getDescription())
        return;
    text = newText;
    setDescription (description);
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    repaint();
}

void ValueWindow::setDimmed (bool shouldBeDimmed)
{
    if (dimmed == shouldBeDimmed)
        return;
    dimmed = shouldBeDimmed;
    repaint();
}

void ValueWindow::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    const float p = (skin != nullptr ? skin->uiScale : 1.0f) * g.getInternalContext().getPhysicalPixelScaleFactor();
    drawReadoutFrame (g, skin, r, p, 4.0f);
    if (text.isEmpty())
        return;
    // Stands in when no skin is set, since drawValueText needs one to refer to. Being static, it
    // is made once and shared.
    static const Skin emptySkin;
    // Trims top and bottom equally, so that textHeight is the share of the window left for the
    // text: 0.6 would take 20% off each.
    const auto inner = r.reduced (0.06f * r.getWidth(), (1.0f - textHeight) / 2.0f * r.getHeight());
    drawValueText (g, skin != nullptr ? *skin : emptySkin, text, inner, juce::Justification::centred, p,
                   dimmed ? colours::textDim : colours::text);
}

std::unique_ptr<juce::AccessibilityHandler> ValueWindow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

//==============================================================================
void Knob::setModulatedValue (std::optional<double> normalised)
{
    if (normalised == modulatedValue())
        return;
    auto& sliderProperties = slider.getProperties();
    // A missing property means no modulation, which leaves 0 free as a real value.
    if (normalised)
        sliderProperties.set (LookAndFeel::modulatedProperty, juce::jlimit (0.0, 1.0, *normalised));
    else
        sliderProperties.remove (LookAndFeel::modulatedProperty);
    slider.repaint();
}

std::optional<double> Knob::modulatedValue() const
{
    const auto* v = slider.getProperties().getVarPointer (LookAndFeel::modulatedProperty);
    return v != nullptr ? std::optional<double> ((double) *v) : std::nullopt;
}

void Knob::setHostMark (juce::Colour colour)
{
    if (colour == hostMark())
        return;
    // Stored as 64 bits because an opaque colour such as 0xffff0000 does not fit a signed 32-bit
    // integer.
    slider.getProperties().set (LookAndFeel::hostMarkProperty, (juce::int64) colour.getARGB());
    slider.repaint();
}

juce::Colour Knob::hostMark() const
{
    // With nothing stored this is 0, fully transparent black, which stands for no mark.
    return juce::Colour ((juce::uint32) (juce::int64) slider.getProperties().getWithDefault (LookAndFeel::hostMarkProperty, 0));
}

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& displayName)
    : parameter (state.getParameter (parameterID)), slider (parameter)
{
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    showTextBox();
    slider.setTitle (displayName);
    slider.setDescription (displayName);
    addAndMakeVisible (slider);

    nameLabel.setText (displayName, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (LookAndFeel::bodyFont (LookAndFeel::smallTextHeight));
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    valueWindow.setTitle (displayName);
    valueWindow.setInterceptsMouseClicks (false, false);
    addChildComponent (valueWindow);

    // Listens to the slider's children too, so the pointer over the text box also counts as over
    // the knob.
    slider.addMouseListener (this, true);
    // Installed after the attachment, so the first value it sends does not pass through here. A
    // change with the focus on the dial and no button held is taken as keyed.
    slider.onValueChange = [this] {
        updateValueText();
        if (slider.hasKeyboardFocus (false) && ! slider.isMouseButtonDown())
            keyedAt = nowMs();
    };
}

juce::String Knob::readoutText()
{
    const auto name = slider.getTitle();
    if (parameter == nullptr)
        return name + " " + slider.getTextFromValue (slider.getValue());
    const auto unit = parameter->getLabel();
    return name + " " + parameter->getCurrentValueAsText() + (unit.isNotEmpty() ? " " + unit : juce::String());
}

bool Knob::wantsReadout() const
{
    // A keyed change counts for 1.2 seconds. Nothing here signals when that time is up, so the
    // caller has to ask again.
    return hovered || slider.isMouseButtonDown() || nowMs() - keyedAt < keyedReadoutMs;
}

// Drawn over the children, as the slider would otherwise cover the ring. For a 60-pixel dial the
// line is 1.8 wide and the ellipse 55.5 across, which keeps the ring inside the slider's bounds.
void Knob::paintOverChildren (juce::Graphics& g)
{
    if (! slider.showsFocusRing())
        return;
    const auto b = slider.getBounds().toFloat();
    const float d = std::min (b.getWidth(), b.getHeight());
    const float width = std::max (1.5f, 0.03f * d);
    juce::Path ring;
    ring.addEllipse (juce::Rectangle<float> (d, d).withCentre (b.getCentre()).reduced (1.25f * width));
    drawFocusRing (g, ring, width, focusRingOver);
}

Knob::~Knob()
{
    slider.removeMouseListener (this);
    // The attachment refers to the slider, so it goes while the slider still exists.
    attachment.reset();
}

void Knob::showTextBox()
{
    // The slider makes its text box before the knob joins the editor, so the
    // box's colours are set here rather than left to the inherited look.
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, colours::background.darker (0.4f));
    slider.setColour (juce::Slider::textBoxTextColourId, colours::text);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    slider.setTextBoxIsEditable (true);
}

bool Knob::artMode() const
{
    const auto name = slider.getProperties().getWithDefault (LookAndFeel::knobArtProperty, "knob").toString();
    return skin != nullptr && skin->art (name) != nullptr;
}

void Knob::setSkin (const Skin* newSkin, const juce::String& artName)
{
    // The skin and the art name are stored first because artMode reads both.
    skin = newSkin;
    slider.getProperties().set (LookAndFeel::knobArtProperty, artName);
    valueWindow.skin = newSkin;
    valueWindow.repaint();

    if (artMode())
    {
        nameLabel.setVisible (skin->panel == nullptr);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        valueWindowActive = valueWindowEnabled;

        auto sweep = skin->manifest.knobAngles ({ slider.getRotaryParameters().startAngleRadians,
                                                   slider.getRotaryParameters().endAngleRadians });
        float start = sweep.getStart(), end = sweep.getEnd();
        // JUCE expects rotary angles that are not negative, so the sweep moves on by whole turns:
        // -2.4 to 2.4 becomes about 3.88 to 8.68, the same arc. An empty or reversed sweep is
        // skipped below, leaving the slider's angles as they were.
        while (start < 0.0f)
        {
            start += juce::MathConstants<float>::twoPi;
            end += juce::MathConstants<float>::twoPi;
        }
        if (start < end)
            slider.setRotaryParameters (start, end, true);
    }
    else
    {
        nameLabel.setVisible (true);
        showTextBox();
        valueWindowActive = false;
        valueWindow.setVisible (false);
    }
    // Showing or hiding the name changes the room left for the slider, which only a new layout
    // applies.
    resized();
    repaint();
}

// Holds until the next setSkin, which decides again whether the name shows.
void Knob::setNameVisible (bool visible)
{
    nameLabel.setVisible (visible);
    resized();
}

void Knob::setValueWindowEnabled (bool enabled)
{
    // The wish is kept apart from whether it applies now, so a skin that arrives later with art
    // can still turn the window on.
    valueWindowEnabled = enabled;
    valueWindowActive = enabled && artMode();
    if (! valueWindowActive)
        valueWindow.setVisible (false);
}

void Knob::updateValueText()
{
    if (! valueWindowActive)
        return;
    const auto text = slider.getTextFromValue (slider.getValue());
    valueWindow.setText (text, text);
}

void Knob::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    if (! valueWindowActive)
        return;
    // Refreshed before it is shown, since the text may date from before the window became active.
    updateValueText();
    valueWindow.setVisible (true);
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    // Moving from the dial to its text box, or dragging beyond the edge, also sends an exit; the
    // knob still counts as hovered then.
    if (isMouseOverOrDragging (true))
        return;
    hovered = false;
    valueWindow.setVisible (false);
}

void Knob::resized()
{
    auto b = getLocalBounds();
    if (nameLabel.isVisible())
        nameLabel.setBounds (b.removeFromTop (std::min (b.getHeight(), nameHeight)));
    const auto s = b;
    slider.setBounds (s);
    // The drag follows the knob's size on screen: the same turn of the hand at any window size.
    const int diameter = std::min (s.getWidth(), s.getHeight());
    // The number of pixels for the full range, never under 60, so a tiny dial can still be set
    // with some care.
    slider.setMouseDragSensitivity (std::max (60, juce::roundToInt (dragDiameters * (float) diameter)));
    // The window covers the middle 62% of the width. On a 100 x 100 slider it runs from 19 to 81
    // across and from 60 to 84 down.
    valueWindow.setBounds (juce::roundToInt (s.getX() + 0.19f * s.getWidth()), juce::roundToInt (s.getY() + 0.6f * s.getHeight()),
                           juce::roundToInt (0.62f * s.getWidth()), juce::roundToInt (0.24f * s.getHeight()));
}

//==============================================================================
Selector::Selector (const juce::String& title, Mode selectorMode) : mode (selectorMode)
{
    setTitle (title);
    setDescription (title);
}

void Selector::setSkin (const Skin* newSkin, const juce::String& newArtName)
{
    skin = newSkin;
    artName = newArtName;
    // The picture already shows the choice, so the box's own text is made invisible rather than
    // drawn over it.
    setColour (juce::ComboBox::textColourId, hasArt() ? juce::Colours::transparentBlack : colours::text);
    repaint();
}

bool Selector::hasArt() const { return skin != nullptr && skin->art (artName) != nullptr; }

void Selector::paint (juce::Graphics& g)
{
    if (hasArt())
    {
        const int n = skin->manifest.frames (artName, std::max (1, getNumItems()));
        // With nothing selected the index is -1, which becomes frame 0. If the frame cannot be
        // drawn, the plain box below takes over.
        const int index = juce::jlimit (0, n - 1, getSelectedItemIndex());
        if (skin->art (artName)->drawFrame (g, getLocalBounds().toFloat(), skin->pixelScale (g), index, n))
            return;
    }
    juce::ComboBox::paint (g);
}

void Selector::mouseDown (const juce::MouseEvent& e)
{
    // In cycle mode a plain click steps on and wraps round: of three items, index 2 is followed by
    // 0, and no selection by the first item. A right or Ctrl click goes to the ordinary combo box
    // handling.
    if (mode == Mode::cycle && ! e.mods.isRightButtonDown() && ! e.mods.isCtrlDown() && getNumItems() > 0)
    {
        const int current = getSelectedItemIndex();
        setSelectedItemIndex (current < 0 ? 0 : (current + 1) % getNumItems(), juce::sendNotificationSync);
        return;
    }
    juce::ComboBox::mouseDown (e);
}
} // namespace kv
