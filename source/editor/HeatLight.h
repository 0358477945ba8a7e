#pragma once

#include "kv/Art.h"

class BrandleProcessor;

// A lamp that glows with the stage's published heat, eased at 30 Hz.
class HeatLight : public juce::Component, private juce::Timer
{
public:
    explicit HeatLight (BrandleProcessor& processor);

    void paint (juce::Graphics& g) override;

    BrandleProcessor& processor;
    const kv::Skin* skin = nullptr;
    float shown = 0.0f;

private:
    friend struct HeatLightProbe;
    void timerCallback() override;
};
