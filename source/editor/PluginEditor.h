#pragma once

#include "HeatLight.h"
#include "kv/EditorBase.h"
#include "kv/Knob.h"

class BrandleProcessor;

// Brandle's editor. Without the face art it is the plain editor: the Drive
// and Blend knobs, a cycling page selector and the heat light.
class BrandleEditor : public kv::EditorBase
{
public:
    explicit BrandleEditor (BrandleProcessor& processor);
    ~BrandleEditor() override;

    bool hasFace() const;
    void layoutContent (juce::Rectangle<int> contentArea) override;

private:
    friend struct BrandleEditorProbe;

    BrandleProcessor& processor;
    kv::Knob driveKnob, blendKnob;
    kv::Selector pageSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> pageBoxAttachment;
    HeatLight heatLight;
};
