#pragma once

#include "editor/PluginEditor.h"

#include <map>
#include <string>

// Access to the editor's private state, for tests.
struct HeatLightProbe
{
    static void tick (HeatLight& light) { light.timerCallback(); }
};

struct BrandleEditorProbe
{
    explicit BrandleEditorProbe (BrandleEditor& e) : editor (e) {}
    kv::Knob& drive() { return editor.driveKnob; }
    kv::Knob& blend() { return editor.blendKnob; }
    kv::Selector& selector() { return editor.pageSelector; }
    HeatLight& light() { return editor.heatLight; }
    BrandleEditor::Particle* pool (int i)
    {
        BrandleEditor::Particle* pools[] = { editor.sparks, editor.drips, editor.rings, editor.droplets, editor.embers };
        return pools[i];
    }
    int aliveParticles()
    {
        int n = 0;
        const int sizes[] = { 24, 6, 24, 48, 40 };
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < sizes[i]; ++k)
                n += pool (i)[k].alive ? 1 : 0;
        return n;
    }
    std::vector<juce::Button*> wordButtons() { return { &editor.wordButtons[0], &editor.wordButtons[1], &editor.wordButtons[2] }; }
    float& field (const char* name)
    {
        const std::map<std::string, float*> fields {
            { "animTime", &editor.animTime }, { "slowLevel", &editor.slowLevel }, { "fastLevel", &editor.fastLevel },
            { "hitFlash", &editor.hitFlash }, { "hitPulse", &editor.hitPulse }, { "gridDip", &editor.gridDip },
            { "mouthPos", &editor.mouthPos }, { "mouthVel", &editor.mouthVel }, { "dissolve", &editor.dissolve },
            { "sparkCredit", &editor.sparkCredit }, { "glow", &editor.glow }, { "warmth", &editor.warmth },
            { "holdDb", &editor.holdDb } };
        return *fields.at (name);
    }
    juce::Point<float>& gaze() { return editor.gaze; }
    int repaintKind() const { return editor.lastRepaintKind; }
    juce::Rectangle<int> repaintArea() const { return editor.lastRepaintArea; }
    int shownPage() const { return editor.shownPage; }
    int mouthFrames() const { return editor.mouthFrames; }
    BrandleEditor& editor;
};

