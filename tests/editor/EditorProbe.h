/*
 * Opens the editor's private controls, particle pools and animation values to the tests. A probe
 * holds just a reference to the editor and keeps no state of its own, so it is cheap to create
 * anew but must not outlive that editor. Accessors that return a reference or pointer reach the
 * live member, so a test can write through them as well as read.
 */
#pragma once

#include "editor/PluginEditor.h"

#include <map>
#include <string>

// Access to the editor's private state, for tests.
struct HeatLightProbe
{
    static void tick (HeatLight& light) { light.step(); }
};

struct BrandleEditorProbe
{
    explicit BrandleEditorProbe (BrandleEditor& e) : editor (e) {}
    kv::Knob& drive() { return editor.driveKnob; }
    kv::Knob& blend() { return editor.blendKnob; }
    kv::Selector& selector() { return editor.pageSelector; }
    HeatLight& light() { return editor.heatLight; }
    OversamplingReadout& oversampling() { return editor.oversamplingReadout; }
    kv::ValueBubble& readout() { return editor.readoutBubble; }
    juce::TextEditor& valueField() { return editor.valueField; }
    juce::Button& badge() { return editor.logo; }
    // The particles of pool i (sparks, drips, rings, droplets, embers).
    std::vector<BrandleEditor::Particle*> pool (int i)
    {
        // Holds pointers into the editor's own pool rather than copies, so an alive flag read
        // through them later is the current one.
        std::vector<BrandleEditor::Particle*> particles;
        const auto collect = [&] (auto& pool) {
            for (auto& q : pool)
                particles.push_back (&q);
        };
        switch (i)
        {
            case 0: collect (editor.sparks); break;
            case 1: collect (editor.drips); break;
            case 2: collect (editor.rings); break;
            case 3: collect (editor.droplets); break;
            // An index other than 0 to 3 lands here, so a wrong one yields the embers instead of
            // an error.
            default: collect (editor.embers); break;
        }
        return particles;
    }
    int aliveParticles()
    {
        int n = 0;
        for (int i = 0; i < 5; ++i)
            for (const auto* q : pool (i))
                n += q->alive ? 1 : 0;
        return n;
    }
    std::vector<juce::Button*> wordButtons() { return { &editor.wordButtons[0], &editor.wordButtons[1], &editor.wordButtons[2] }; }
    float& field (const char* name)
    {
        // The table is rebuilt on each call but holds addresses of editor members, so the returned
        // reference outlives it. A name that is not listed makes at() throw std::out_of_range,
        // which fails the test.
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
    // One refresh of the editor's screen at the editor's clock.
    void refresh (double nowMs) { editor.clockPacer.refresh (nowMs); }
    BrandleEditor& editor;
};

