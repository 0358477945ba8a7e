#pragma once

#include "kv/Art.h"
#include "kv/FramePacer.h"

class BrandleProcessor;

// A lamp that glows with the stage's published heat, eased at 30 Hz while it
// moves; settled, it only watches, and while hidden its clock stops.
class HeatLight : public juce::Component
{
public:
    explicit HeatLight (BrandleProcessor& processor);

    void paint (juce::Graphics& g) override;

    BrandleProcessor& processor;
    const kv::Skin* skin = nullptr;
    float shown = 0.0f;

    void visibilityChanged() override;

private:
    friend struct HeatLightProbe;
    // One step of the easing; returns whether the lamp moved.
    bool step();
    kv::FramePacer pacer;
};
