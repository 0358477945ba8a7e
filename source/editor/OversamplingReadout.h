#pragma once

#include "kv/LookAndFeel.h"

class BrandleProcessor;

// The oversampling the instance plays at (and renders at, when that differs),
// small on the editor so the setting is in sight; a click opens the settings.
class OversamplingReadout : public juce::Button
{
public:
    explicit OversamplingReadout (const BrandleProcessor& processor);

    // "2x", or "2x, render 8x" when rendering runs at another factor.
    static juce::String textFor (int playback, int render);
    // Follows the settings, which the menu, a state load or the host may
    // change; returns whether the text changed (and so its width).
    bool update();
    // The width the plate needs at a height, in the same units.
    float widthFor (float height) const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    bool keyPressed (const juce::KeyPress& key) override { return kv::pressOnSpaceOrReturn (*this, key); }
    void focusGained (FocusChangeType cause) override { focusRing.gained (*this, cause); }
    void focusLost (FocusChangeType) override { focusRing.lost (*this); }

private:
    const BrandleProcessor& processor;
    kv::FocusRing focusRing;
};
