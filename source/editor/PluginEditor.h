#pragma once

#include "HeatLight.h"
#include "kv/EditorBase.h"
#include "kv/Knob.h"

class BrandleProcessor;

// Brandle's editor. With the three page drawings it shows the face: the
// drawing of the current page, the Drive and Blend knobs on it and the three
// words that choose the page. Without them it is the plain editor: the knobs,
// a cycling page selector and the heat light.
class BrandleEditor : public kv::EditorBase
{
public:
    explicit BrandleEditor (BrandleProcessor& processor);
    BrandleEditor (BrandleProcessor& processor, const kv::ArtSource& art);
    ~BrandleEditor() override;

    bool hasFace() const;
    int page() const;
    void paint (juce::Graphics& g) override;
    void paintPage (juce::Graphics& g, int pageIndex, float pixelScale);
    void layoutContent (juce::Rectangle<int> contentArea) override;

    // An invisible button over a word of the drawing: the lit word is painted.
    class WordButton : public juce::Button
    {
    public:
        explicit WordButton (const juce::String& word) : juce::Button (word) {}
        void paintButton (juce::Graphics&, bool, bool) override {}
    };

private:
    friend struct BrandleEditorProbe;

    BrandleProcessor& processor;
    kv::Knob driveKnob, blendKnob;
    kv::Selector pageSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> pageBoxAttachment;
    HeatLight heatLight;
    WordButton words[3] { WordButton ("Rare"), WordButton ("Medium"), WordButton ("Well") };
    std::unique_ptr<juce::ParameterAttachment> pageAttachment;
};
