/*
 * Shows the processor's heat value as a lamp that follows it smoothly. The pacer calls step(),
 * which moves shown towards the published value and asks for a repaint; paint() then turns shown
 * into a frame of the skin's art, or draws two ellipses when there is none.
 */
#include "HeatLight.h"

#include "processor/PluginProcessor.h"

namespace
{
constexpr int refreshHz = 30;
constexpr float settled = 0.001f;
constexpr float easing = 0.35f;
} // namespace

HeatLight::HeatLight (BrandleProcessor& p) : processor (p), pacer (*this, refreshHz, [this] { return step(); })
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

void HeatLight::visibilityChanged()
{
    if (isVisible())
        pacer.start();
    else
        pacer.stop();
}

bool HeatLight::step()
{
    if (! isVisible())
        return false;
    const float d = processor.heat.load (std::memory_order_relaxed) - shown;
    if (std::abs (d) <= settled)
        return false;
    // Covers 35 % of the remaining gap each time: from 0 towards 1 it goes 0.35, 0.5775, 0.725. It
    // would never arrive exactly, hence the settled threshold, reached here after 17 steps.
    shown += easing * d;
    repaint();
    return true;
}

void HeatLight::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat().reduced (1.0f);
    if (skin != nullptr)
        if (const auto* art = skin->art ("light"))
        {
            int n = skin->manifest.frames ("light", 8);
            if (n < 3)
                n = 2;
            const int i = juce::jlimit (0, n - 1, juce::roundToInt ((float) (n - 1) * shown));
            if (art->drawFrame (g, b, skin->pixelScale (g), i, n))
                return;
        }

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (b);
    g.setColour (juce::Colour::fromFloatRGBA (1.0f, 0.45f + 0.25f * (1.0f - shown), 0.2f, 0.15f + 0.85f * shown));
    const float inset = 0.18f * b.getWidth();
    g.fillEllipse (b.withSizeKeepingCentre (std::max (0.0f, b.getWidth() - 2.0f * inset), std::max (0.0f, b.getHeight() - 2.0f * inset)));
}
