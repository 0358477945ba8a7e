/*
 * Passes a test straight through to the stages, fade counters, dry buffers and drive ramp inside
 * one processor. It keeps only a reference, so an answer is the value at the moment of the call,
 * and the processor must outlive the probe. The stage comes back writable, and alignDryAlways sets
 * a flag that nothing here clears again.
 */
#pragma once

#include "processor/PluginProcessor.h"

// Read access to the processor's path state, for tests.
struct BrandleProcessorProbe
{
    explicit BrandleProcessorProbe (BrandleProcessor& p) : processor (p) {}

    zr::Stage& stage (int k) { return processor.stages[(size_t) k]; }
    int currentPage() const { return processor.currentPage; }
    int previousPage() const { return processor.previousPage; }
    int pageFadeRemaining() const { return processor.pageFadeRemaining; }
    int pageFadeLength() const { return processor.pageFadeLength; }
    int duckRemaining() const { return processor.duckRemaining; }
    int duckLength() const { return processor.duckLength; }
    int resumeFadeRemaining() const { return processor.resumeFadeRemaining; }
    bool needsStageReset() const { return processor.needsStageReset; }
    juce::int64 lastTimeInSamples() const { return processor.lastTimeInSamples; }
    // Takes the length of the input copy as the largest block the processor has room for.
    int capacity() const { return processor.inputCopy.getNumSamples(); }
    const juce::AudioBuffer<float>& delayedDry() const { return processor.delayedDry; }
    const juce::AudioBuffer<float>& alignedDry() const { return processor.alignedDry; }
    float driveTarget() const { return processor.driveSmoothed.getTargetValue(); }
    bool driveRamping() const { return processor.driveSmoothed.isSmoothing(); }
    // Runs the dry path's round trip on every block, bypassed or not, heard or not.
    void alignDryAlways() { processor.alignDryAlways = true; }

    BrandleProcessor& processor;
};
