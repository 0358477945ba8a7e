#include "PluginProcessor.h"
#include "StateReader.h"
#include "stages/Maths.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>

namespace
{
constexpr double driveSmoothingSeconds = 0.02;
constexpr double pageFadeSeconds = 0.03;
constexpr double duckSeconds = 0.005;
constexpr double oversamplingFadeSeconds = 0.01; // each way, around a change of factor
// Silence at the input this long before playback starts lets the circuits
// start from rest unheard (a stopping host's last block may still hold its declick).
constexpr double restSeconds = 0.1;
constexpr int minDryCapacity = 4096;
constexpr int rampSubBlock = 32;
constexpr float fullBlend = 0.999f;
constexpr float heatEasing = 0.25f;
constexpr float heatRangeDb = -12.0f;
constexpr int maxAnnouncedBlock = 1 << 20; // larger announcements are taken as this; longer blocks pass through
const juce::Identifier stateType ("STATE");

int samplesFor (double seconds, double sampleRate) noexcept
{
    return std::max (1, (int) std::lround (seconds * sampleRate));
}

// Non-finite and subnormal samples become 0, and finite ones are bounded:
// none may reach the output or any filter memory. Non-finite and subnormal
// are tested on the bits, which flush-to-zero modes leave alone.
std::uint32_t isBadSample (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const std::uint32_t exponent = bits & 0x7f800000u;
    return std::uint32_t (exponent == 0x7f800000u) | std::uint32_t (exponent == 0 && (bits & 0x007fffffu) != 0)
           | std::uint32_t (std::abs (x) > zr::Stage::maxSample);
}

// One cheap pass that the compiler vectorises.
bool hasBadSamples (const float* x, int n) noexcept
{
    std::uint32_t bad = 0;
    for (int i = 0; i < n; ++i)
        bad |= isBadSample (x[i]);
    return bad != 0;
}

void scrubBadSamples (float* x, int n) noexcept
{
    constexpr float limit = zr::Stage::maxSample;
    for (int i = 0; i < n; ++i)
        if (isBadSample (x[i]) != 0)
            x[i] = std::isfinite (x[i]) && std::abs (x[i]) > limit ? std::copysign (limit, x[i]) : 0.0f;
}

// Scrubs a buffer's channels [from, to) in place, touching only those that need it.
void scrubChannels (juce::AudioBuffer<float>& buffer, int from, int to, int numSamples) noexcept
{
    for (int c = from; c < to; ++c)
        if (float* x = buffer.getWritePointer (c); hasBadSamples (x, numSamples))
            scrubBadSamples (x, numSamples);
}

// The start of a linear crossfade that has `remaining` of its `length` samples
// to go: out = out * a + from * (1 - a), a rising towards 1. Returns the
// number of samples it covered.
int crossfadeFrom (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& from, int count, int numSamples,
                   int remaining, int length) noexcept
{
    const int m = std::min (remaining, numSamples);
    for (int c = 0; c < count; ++c)
    {
        float* o = out.getWritePointer (c);
        const float* f = from.getReadPointer (c);
        for (int i = 0; i < m; ++i)
        {
            const float a = 1.0f - float (remaining - i) / float (length);
            o[i] = o[i] * a + f[i] * (1.0f - a);
        }
    }
    return m;
}

// A value as its parameter can hold it: within the range and on its step.
// States and hosts may carry anything; what is saved and loaded never does.
float legalValue (const juce::RangedAudioParameter& parameter, float value) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    return range.getRange().clipValue (range.snapToLegalValue (range.getRange().clipValue (value)));
}

juce::AudioParameterFloatAttributes percentAttributes()
{
    return juce::AudioParameterFloatAttributes().withLabel ("%");
}
} // namespace

BrandleProcessor::BrandleProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, createParameterLayout())
{
    driveSmoothed.setCurrentAndTargetValue (0.0f);
    blendSmoothed.setCurrentAndTargetValue (1.0f);
    driveParam = parameters.getRawParameterValue (parameter_ids::drive);
    blendParam = parameters.getRawParameterValue (parameter_ids::blend);
    pageParam = parameters.getRawParameterValue (parameter_ids::page);
    // Known before preparing: some hosts read the latency before the plug-in is activated.
    latencySamples = targetLatency();
    setLatencySamples (latencySamples);
}

BrandleProcessor::~BrandleProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout BrandleProcessor::createParameterLayout()
{
    const juce::NormalisableRange<float> percent (0.0f, 100.0f, 0.1f, 1.0f, false);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameter_ids::drive, 1 }, "Drive", percent, 0.0f,
                                                             percentAttributes()));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameter_ids::blend, 1 }, "Blend", percent, 100.0f,
                                                             percentAttributes()));
    juce::StringArray pageChoices;
    for (const auto& circuit : zr::circuits)
        pageChoices.add (circuit.name);
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { parameter_ids::page, 1 }, "Page",
                                                              pageChoices, 0));
    return layout;
}

void BrandleProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    latencyAnnouncer.announceTo (handler);
}

void BrandleProcessor::setPlain (const char* id, float plainValue)
{
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

const juce::String BrandleProcessor::getName() const { return "Brandle"; }
double BrandleProcessor::getTailLengthSeconds() const { return 0.0; }
bool BrandleProcessor::acceptsMidi() const { return false; }
bool BrandleProcessor::producesMidi() const { return false; }
bool BrandleProcessor::isMidiEffect() const { return false; }
bool BrandleProcessor::hasEditor() const { return true; }
int BrandleProcessor::getNumPrograms() { return 1; }
int BrandleProcessor::getCurrentProgram() { return 0; }
void BrandleProcessor::setCurrentProgram (int) {}
const juce::String BrandleProcessor::getProgramName (int) { return "Default"; }
void BrandleProcessor::changeProgramName (int, const juce::String&) {}
void BrandleProcessor::releaseResources() {}

bool BrandleProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void BrandleProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The parameters in their own order, then the settings in theirs, so
    // that the same values always save to the same bytes: hosts compare states
    // to tell whether a project changed. A host may have set a value that is
    // not a number; the saved state keeps the last good one, so that the
    // project reopens as the user had it.
    const auto current = parameters.copyState();
    juce::ValueTree state (stateType);
    for (auto* parameter : getParameters())
    {
        const auto& ranged = *static_cast<juce::RangedAudioParameter*> (parameter);
        const auto& id = ranged.paramID;
        float value = current.getChildWithProperty ("id", id).getProperty ("value", parameters.getRawParameterValue (id)->load());
        if (! std::isfinite (value))
            value = lastGoodValues.of (id);
        value = legalValue (ranged, value);
        state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    }
    for (const auto& [id, value] : { std::pair { setting_ids::oversampling, getOversampling() },
                                     std::pair { setting_ids::renderOversampling, getRenderOversampling() },
                                     std::pair { setting_ids::editorWidth, editorWidth },
                                     std::pair { setting_ids::editorHeight, editorHeight } })
        state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

bool BrandleProcessor::isLoadableState (const void* data, std::size_t sizeInBytes)
{
    return state_reader::read (data, sizeInBytes).has_value();
}

void BrandleProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;
    const auto params = state_reader::read (data, (std::size_t) sizeInBytes);
    if (! params)
        return;

    // A damaged or repeated setting keeps its current value; the others load.
    juce::ValueTree state (stateType);
    for (auto* parameter : getParameters())
    {
        const auto& ranged = *static_cast<juce::RangedAudioParameter*> (parameter);
        const auto& id = ranged.paramID;
        const auto sameId = [&] (const state_reader::Param& p) { return id == juce::StringRef (p.id.c_str()); };
        const auto found = std::find_if (params->begin(), params->end(), sameId);
        const bool loads = found != params->end() && found->value
                           && std::count_if (params->begin(), params->end(), sameId) == 1;
        const float current = parameters.getRawParameterValue (id)->load();
        const float value = legalValue (ranged, loads ? *found->value
                                                      : std::isfinite (current) ? current : lastGoodValues.of (id));
        state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    }
    parameters.replaceState (state);
    loadSettings (*params);
}

// A state from before the settings existed plays with their defaults; a
// damaged, repeated or unknown value keeps the current one.
void BrandleProcessor::loadSettings (const std::vector<state_reader::Param>& params)
{
    const auto read = [&] (const char* id, int missing, int current, auto valid) {
        const auto sameId = [&] (const state_reader::Param& p) { return p.id == id; };
        const auto found = std::find_if (params.begin(), params.end(), sameId);
        if (found == params.end())
            return missing;
        if (std::count_if (params.begin(), params.end(), sameId) != 1 || ! found->value)
            return current;
        const float v = *found->value;
        const bool whole = v >= 0.0f && v <= float (maxEditorSize) && v == std::floor (v);
        return whole && valid (int (v)) ? int (v) : current;
    };
    const int playback = read (setting_ids::oversampling, zr::Oversampler::defaultFactor, getOversampling(),
                               zr::Oversampler::isFactor);
    const int render = read (setting_ids::renderOversampling, renderAsPlayback, getRenderOversampling(),
                             isRenderOversampling);
    reserveOversampling (playback);
    reserveOversampling (render);
    playbackFactor.store (playback, std::memory_order_release);
    renderFactor.store (render, std::memory_order_release);
    setLatencySamples (latencyFor (playback, render));

    // The editor's size is a view of the instance, not its sound: a state
    // without one, or with a damaged one, leaves the size as it is.
    constexpr int unusable = -1;
    const auto isEditorSize = [] (int v) { return v >= 0 && v <= maxEditorSize; };
    const int width = read (setting_ids::editorWidth, unusable, unusable, isEditorSize);
    const int height = read (setting_ids::editorHeight, unusable, unusable, isEditorSize);
    if (width != unusable && height != unusable && (width == 0) == (height == 0))
        std::tie (editorWidth, editorHeight) = std::pair { width, height };
}

int BrandleProcessor::readPage (int fallback) const noexcept
{
    const float raw = pageParam->load (std::memory_order_relaxed);
    if (! std::isfinite (raw))
        return fallback;
    return std::clamp ((int) std::clamp (raw, -1.0f, float (numPages)), 0, numPages - 1);
}

//==============================================================================
void BrandleProcessor::prepareStages (double sampleRate, int maximumBlockSize, int numChannels)
{
    // Calibration makes preparing a stage costly, and the stages are
    // independent: all but the first prepare on helper threads.
    const int largest = largestChosenFactor();
    std::array<std::thread, numPages - 1> helpers;
    for (int k = 1; k < numPages; ++k)
        helpers[(size_t) k - 1] = std::thread (
            [&, k] { stages[(size_t) k].prepare (k, sampleRate, maximumBlockSize, numChannels, largest); });
    stages[0].prepare (0, sampleRate, maximumBlockSize, numChannels, largest);
    for (auto& helper : helpers)
        helper.join();
}

// Memory is allocated for the factors the settings choose (playback and
// render), not for every factor there is.
int BrandleProcessor::largestChosenFactor() const noexcept
{
    return std::max (getOversampling(), getRenderOversampling());
}

// A newly chosen factor gets its memory here, on the message thread, before
// the audio thread can see the choice.
void BrandleProcessor::reserveOversampling (int factor)
{
    for (auto& stage : stages)
        stage.reserveOversampling (factor);
    dryOversampler.reserve (factor);
}

bool BrandleProcessor::isSupportedSampleRate (double rate) noexcept
{
    return rate >= minSampleRate && rate <= maxSampleRate; // false for NaN too
}

void BrandleProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (! isSupportedSampleRate (sampleRate))
    {
        forgetPreparation();
        return;
    }
    const int n = std::clamp (maximumExpectedSamplesPerBlock, 0, maxAnnouncedBlock);
    const int numChannels = std::max (1, getTotalNumOutputChannels());

    prepareStages (sampleRate, n, numChannels);

    latencySamples = targetLatency();
    setLatencySamples (latencySamples);
    switchStep = 1.0f / float (samplesFor (oversamplingFadeSeconds, sampleRate));

    driveSmoothed.reset (sampleRate, driveSmoothingSeconds);
    blendSmoothed.reset (sampleRate, driveSmoothingSeconds);
    pageFadeLength = samplesFor (pageFadeSeconds, sampleRate);
    restLength = samplesFor (restSeconds, sampleRate);
    duckLength = samplesFor (duckSeconds, sampleRate);
    settleControls();

    prepareDryPath (numChannels, n);
    adoptOversampling();
    heat.store (0.0f, std::memory_order_relaxed);
}

// The smoothers sit at the parameters' values, the page is adopted as it is,
// and no fade or stage reset is pending.
void BrandleProcessor::settleControls() noexcept
{
    adoptControls();
    pageFadeRemaining = 0;
    duckRemaining = 0;
    switchGain = 1.0f;
    heardSinceSettled = false;
    needsStageReset = false;
    resumeFadeRemaining = 0;
    playingWet = false;
    bypassFadeRemaining = 0;
}

// The smoothers at the parameters' values and the page as it is, with no ramp.
void BrandleProcessor::adoptControls() noexcept
{
    const auto initial = [this] (const std::atomic<float>* param, int index, float fallback) {
        return std::isfinite (param->load (std::memory_order_relaxed)) ? target (param, index) : fallback;
    };
    driveSmoothed.setCurrentAndTargetValue (initial (driveParam, parameter_index::drive, 0.0f));
    blendSmoothed.setCurrentAndTargetValue (initial (blendParam, parameter_index::blend, 1.0f));
    currentPage = previousPage = readPage (0);
}

// A host's reset: nothing heard before it is heard after it. The stages, the
// dry path and every fade start again as after preparation.
void BrandleProcessor::reset()
{
    for (auto& stage : stages)
        stage.reset();
    clearDryPath();
    settleControls();
    adoptOversampling();
    lastTimeInSamples = -1;
    wasPlaying = false;
    silentRun = rested;
}

void BrandleProcessor::prepareDryPath (int numChannels, int maximumBlockSize)
{
    const int capacity = std::max (minDryCapacity, 2 * maximumBlockSize);
    dryOversampler.prepare (numChannels, capacity, largestChosenFactor());

    alignedDry.setSize (numChannels, capacity, false, true, true);
    int longestLatency = 1;
    for (int factor : zr::Oversampler::factors)
        longestLatency = std::max (longestLatency, zr::Stage::latencySamples (factor));
    dryRing.setSize (numChannels, capacity + std::max (longestLatency + 8, dryCatchUp), false, true, true);
    delayedDry.setSize (numChannels, capacity, false, true, true);
    inputCopy.setSize (numChannels, capacity, false, true, true);
    fadeBuffer.setSize (numChannels, capacity, false, true, true);
    clearDryPath();
}

// Prepared at a rate outside the supported ones: like a processor never
// prepared, it passes audio through, scrubbed, until a good preparation.
void BrandleProcessor::forgetPreparation()
{
    for (auto* buffer : { &dryRing, &delayedDry, &inputCopy, &fadeBuffer, &alignedDry })
        buffer->setSize (0, 0);
    settleControls();
    heat.store (0.0f, std::memory_order_relaxed);
}

void BrandleProcessor::clearDryPath() noexcept
{
    dryOversampler.reset();
    dryRing.clear();
    dryWritePos = 0;
    dryAligned = dryTripRan = false;
}

//==============================================================================
int BrandleProcessor::takeInput (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int numIn = getTotalNumInputChannels();
    const int numOut = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    if (numOut > numIn && ! buffer.hasBeenCleared())
        for (int c = std::max (0, numIn); c < numOut; ++c)
            buffer.clear (c, 0, n);

    if (n <= 0 || numOut <= 0)
        return 0;

    // Unprepared, or a block beyond the announced capacity: it passes through
    // as it came, but never with a sample the output must not hold.
    const int count = std::min (dryRing.getNumChannels(), numOut);
    if (count <= 0 || n > inputCopy.getNumSamples())
    {
        scrubChannels (buffer, 0, buffer.getNumChannels(), n);
        return 0;
    }
    // A layout that no longer matches the preparation: the channels beyond
    // the prepared ones pass through, scrubbed like the rest.
    scrubChannels (buffer, count, buffer.getNumChannels(), n);

    for (int c = 0; c < count; ++c)
    {
        inputCopy.copyFrom (c, 0, buffer, c, 0, n);
        if (float* x = inputCopy.getWritePointer (c); hasBadSamples (x, n))
            scrubBadSamples (x, n);
    }

    pushDry (inputCopy, count, n);
    return count;
}

// The dry signal as the blend hears it: through the oversampler's round
// trip, so that it lines up with the circuit in time and phase. While the
// blend is all wet and stays there, or the plug-in is bypassed, nothing
// hears it and the trip waits; when it is heard again, the trip first runs
// over the input just before this block (kept in the dry ring), which
// brings its filters to where they would be had they run all along.
void BrandleProcessor::alignDry (int count, int numSamples) noexcept
{
    blendSmoothed.setTarget (target (blendParam, parameter_index::blend));
    const bool heard = blendSmoothed.isSmoothing() || blendSmoothed.getTargetValue() < fullBlend;
    if (! dryOversampler.isPrepared() || numSamples > alignedDry.getNumSamples())
        return;
    if (! heard && ! alignDryAlways)
        return;
    if (! dryAligned)
        catchUpDry (count, numSamples);
    dryAligned = true;
    dryTripRan = true;
    for (int c = 0; c < count; ++c)
        alignedDry.copyFrom (c, 0, inputCopy, c, 0, numSamples);
    juce::dsp::AudioBlock<float> block (alignedDry.getArrayOfWritePointers(), size_t (count), size_t (numSamples));
    dryOversampler.roundTrip (block);
}

// Runs the round trip from silence over the last dryCatchUp samples before
// the block just pushed into the ring, throwing its output away.
void BrandleProcessor::catchUpDry (int count, int numSamples) noexcept
{
    dryOversampler.reset();
    const int length = dryRing.getNumSamples();
    const int history = std::min (dryCatchUp, length - numSamples);
    int from = ((dryWritePos - numSamples - history) % length + length) % length;
    for (int done = 0; done < history;)
    {
        const int piece = std::min ({ history - done, alignedDry.getNumSamples(), length - from });
        for (int c = 0; c < count; ++c)
            alignedDry.copyFrom (c, 0, dryRing, c, from, piece);
        juce::dsp::AudioBlock<float> block (alignedDry.getArrayOfWritePointers(), size_t (count), size_t (piece));
        dryOversampler.roundTrip (block);
        done += piece;
        from = (from + piece) % length;
    }
}

void BrandleProcessor::pushDry (const juce::AudioBuffer<float>& source, int numChannels, int numSamples) noexcept
{
    // The ring is longer than a block plus the delay, so writing the whole
    // block first never overwrites a sample still to be read.
    const int length = dryRing.getNumSamples();
    const int readPos = ((dryWritePos - latencySamples) % length + length) % length;
    for (int c = 0; c < numChannels; ++c)
    {
        float* ring = dryRing.getWritePointer (c);
        const float* in = source.getReadPointer (c);
        float* out = delayedDry.getWritePointer (c);
        const int firstWrite = std::min (numSamples, length - dryWritePos);
        std::copy (in, in + firstWrite, ring + dryWritePos);
        std::copy (in + firstWrite, in + numSamples, ring);
        const int firstRead = std::min (numSamples, length - readPos);
        std::copy (ring + readPos, ring + readPos + firstRead, out);
        std::copy (ring, ring + (numSamples - firstRead), out + firstRead);
    }
    dryWritePos = (dryWritePos + numSamples) % length;
    // A block the round trip did not run on (all wet, or bypassed) breaks its memory.
    dryAligned = dryAligned && dryTripRan;
    dryTripRan = false;
}

void BrandleProcessor::playDry (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom (c, 0, delayedDry, c, 0, buffer.getNumSamples());
}

// The block is made in memory of our own, in place of its input copy once
// everything else has read that: a host that reads its buffers late (an
// audio server under load) finds either its own data or finished samples,
// never a stage half done.
juce::AudioBuffer<float> BrandleProcessor::work (int count, int numSamples) noexcept
{
    return { inputCopy.getArrayOfWritePointers(), count, numSamples };
}

void BrandleProcessor::writeOutput (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& made) noexcept
{
    for (int c = 0; c < made.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, made, c, 0, made.getNumSamples());
}

// While bypassed the circuit is silent: its next block starts from a reset and fades in.
void BrandleProcessor::publishBypassed() noexcept
{
    needsStageReset = true;
    resumeFadeRemaining = 0;
    for (auto* value : { &heat, &outputPeak, &thermalLevel, &blockingLevel, &slewHitRatio })
        value->store (0.0f, std::memory_order_relaxed);
    blockCount.fetch_add (1);
}

// Going into bypass fades from the circuit to the delayed dry signal over the
// same length as the return, so neither direction clicks.
void BrandleProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    adoptBeforeFirstBlock();
    const int n = buffer.getNumSamples();
    if (playingWet)
    {
        playingWet = false;
        bypassFadeRemaining = pageFadeLength;
    }

    if (bypassFadeRemaining > 0)
    {
        const int count = processWet (buffer);
        if (count == 0)
            return;
        juce::AudioBuffer<float> out (fadeBuffer.getArrayOfWritePointers(), count, n);
        playDry (out, count);
        bypassFadeRemaining -= crossfadeFrom (out, work (count, n), count, n, bypassFadeRemaining, pageFadeLength);
        if (bypassFadeRemaining == 0)
            needsStageReset = true;
        followOversampling (out, count, n);
        writeOutput (buffer, out);
        return;
    }

    if (const int count = takeInput (buffer); count > 0)
    {
        if (alignDryAlways)
            alignDry (count, n);
        auto out = work (count, n);
        playDry (out, count);
        publishBypassed();
        followOversampling (out, count, n);
        writeOutput (buffer, out);
    }
}

//==============================================================================
void BrandleProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    adoptBeforeFirstBlock();
    // Back before the fade into bypass ended: the circuit returns from where that fade stood.
    if (bypassFadeRemaining > 0)
    {
        resumeFadeRemaining = pageFadeLength - bypassFadeRemaining;
        bypassFadeRemaining = 0;
    }
    if (const int count = processWet (buffer); count > 0)
    {
        playingWet = true;
        auto out = work (count, buffer.getNumSamples());
        followOversampling (out, count, out.getNumSamples());
        writeOutput (buffer, out);
    }
}

// The circuit's whole path on one block, made in our own copy of its input;
// returns the channels it played.
int BrandleProcessor::processWet (juce::AudioBuffer<float>& input) noexcept
{
    const int n = input.getNumSamples();

    const int count = takeInput (input);
    if (count == 0)
        return 0;
    alignDry (count, n);
    auto buffer = work (count, n);

    if (needsStageReset)
    {
        needsStageReset = false;
        for (auto& stage : stages)
            stage.reset();
        resumeFadeRemaining = pageFadeLength;
    }

    followTransport (count, n);

    const int page = readPage (currentPage);
    if (page != currentPage)
    {
        previousPage = currentPage;
        currentPage = page;
        pageFadeRemaining = pageFadeLength;
        duckRemaining = duckLength;
    }

    for (int k = 0; k < numPages; ++k)
        if (k != currentPage && ! (pageFadeRemaining > 0 && k == previousPage))
            stages[(size_t) k].observe (inputCopy, count, n);
    // The page fading out plays the block's input too, as it came.
    if (pageFadeRemaining > 0)
        copyInputForFade (count, n);

    if (duckRemaining > 0)
    {
        const int m = std::min (duckRemaining, n);
        for (int c = 0; c < count; ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int i = 0; i < m; ++i)
                x[i] *= 1.0f - float (duckRemaining - i) / float (duckLength);
        }
        duckRemaining -= m;
    }

    runStage (buffer, count, n);

    if (pageFadeRemaining > 0)
        crossfadePages (buffer, count, n, blockDrive);

    blend (buffer, count, n);
    resumeFade (buffer, count, n);
    publish (buffer, count, n, blockDrive);
    return count;
}

// Playback moves on by the block just played and a stopped transport stays
// put; a move backwards, or ahead by clearly more than that, is a jump.
bool BrandleProcessor::isTransportJump (juce::int64 time, int numSamples) const noexcept
{
    if (lastTimeInSamples < 0)
        return false;
    if (time < lastTimeInSamples)
        return true;
    const juce::int64 advance = time - lastTimeInSamples; // both are >= 0, so this cannot overflow
    return advance > (juce::int64) lastBlockSamples + 2 * (juce::int64) numSamples;
}

// Where playback starts or jumps, the stages play as they would have from
// the start of the timeline, so every render of the same stretch gives the
// same bits whatever the host ran before: the hiss is set to the position,
// and the memories start from rest after a jump, or at a start after a moment
// of silence at the input (a host that keeps its plug-ins running while
// stopped, then renders). Live input while stopped keeps the memories it built.
void BrandleProcessor::followTransport (int count, int numSamples) noexcept
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (! position)
        return;
    const auto time = position->getTimeInSamples();
    if (! time)
        return;

    const bool playing = position->getIsPlaying(), starts = playing && ! wasPlaying;
    const bool jump = isTransportJump (*time, numSamples);
    if (jump || (starts && silentRun >= restLength))
        for (auto& stage : stages)
            stage.reset();
    if (playing && (jump || starts))
        for (auto& stage : stages)
            stage.moveHissTo (*time);
    if (playing)
        silentRun = 0;
    else
        silentRun = inputIsSilent (count, numSamples) ? std::min (silentRun + numSamples, rested) : 0;
    wasPlaying = playing;
    lastTimeInSamples = *time;
    lastBlockSamples = numSamples;
}

// Below -160 dBFS throughout: what a stopped track feeds, or its settling tail.
bool BrandleProcessor::inputIsSilent (int count, int numSamples) const noexcept
{
    constexpr float floor = 1.0e-8f;
    for (int c = 0; c < count; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (inputCopy.getReadPointer (c), numSamples);
        if (range.getStart() < -floor || range.getEnd() > floor)
            return false;
    }
    return true;
}

void BrandleProcessor::runStage (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept
{
    driveSmoothed.setTarget (target (driveParam, parameter_index::drive));
    auto& stage = stages[(size_t) currentPage];

    if (stage.runsOnClock())
        runStagesOnClock (buffer, count, numSamples);
    else if (driveSmoothed.isSmoothing())
    {
        // While the drive ramps, the stage sees it move every 32 samples.
        for (int off = 0; off < numSamples; off += rampSubBlock)
        {
            const int len = std::min (rampSubBlock, numSamples - off);
            blockDrive = driveSmoothed.skip (len);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), count, off, len);
            stage.process (view, blockDrive, true);
        }
    }
    else
    {
        blockDrive = driveSmoothed.skip (numSamples);
        stage.process (buffer, blockDrive, true);
    }
}

// Above 2x the stages read the drive only at their control points, which
// fall on one clock for all of them: the block is cut there while the drive
// ramps, and each piece hands on the drive at its start, so every control
// point sees the ramp's own value, to the bit, however the host cut its
// blocks. The page fading out runs on the same pieces.
void BrandleProcessor::runStagesOnClock (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept
{
    auto& stage = stages[(size_t) currentPage];
    const bool fading = pageFadeRemaining > 0;

    for (int start = 0; start < numSamples;)
    {
        const int len = driveSmoothed.isSmoothing() ? std::min (numSamples - start, stage.samplesToControlPoint())
                                                    : numSamples - start;
        blockDrive = driveSmoothed.valueOnRamp();
        driveSmoothed.skip (len);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), count, start, len);
        stage.process (piece, blockDrive, true);
        if (fading)
        {
            juce::AudioBuffer<float> fadingPiece (fadeBuffer.getArrayOfWritePointers(), count, start, len);
            stages[(size_t) previousPage].process (fadingPiece, blockDrive, true);
        }
        start += len;
    }
}

// The page fading out plays the block's input too.
void BrandleProcessor::copyInputForFade (int count, int numSamples) noexcept
{
    for (int c = 0; c < count; ++c)
        fadeBuffer.copyFrom (c, 0, inputCopy, c, 0, numSamples);
}

void BrandleProcessor::crossfadePages (juce::AudioBuffer<float>& buffer, int count, int numSamples,
                                       float drive) noexcept
{
    if (! stages[(size_t) currentPage].runsOnClock())
    {
        juce::AudioBuffer<float> view (fadeBuffer.getArrayOfWritePointers(), count, 0, numSamples);
        stages[(size_t) previousPage].process (view, drive, true);
    }

    pageFadeRemaining -= crossfadeFrom (buffer, fadeBuffer, count, numSamples, pageFadeRemaining, pageFadeLength);
}

// Mixes the aligned dry signal in, at the blend alignDry read for this block.
void BrandleProcessor::blend (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept
{
    if (! blendSmoothed.isSmoothing() && blendSmoothed.getTargetValue() >= fullBlend)
    {
        blendSmoothed.skip (numSamples);
        return;
    }

    float* const* out = buffer.getArrayOfWritePointers();
    const float* const* dry = alignedDry.getArrayOfReadPointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const float w = blendSmoothed.getNextValue();
        for (int c = 0; c < count; ++c)
            out[c][i] = out[c][i] * w + dry[c][i] * (1.0f - w);
    }
}

void BrandleProcessor::resumeFade (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept
{
    if (resumeFadeRemaining > 0)
        resumeFadeRemaining -= crossfadeFrom (buffer, delayedDry, count, numSamples, resumeFadeRemaining, pageFadeLength);
}

void BrandleProcessor::publish (const juce::AudioBuffer<float>& buffer, int count, int numSamples,
                                float drive) noexcept
{
    const auto& stage = stages[(size_t) currentPage];
    const float v = stage.calibratedMakeupDb (drive) / heatRangeDb;
    const float previousHeat = heat.load (std::memory_order_relaxed);
    heat.store (previousHeat + (zr::clampUnit (v) - previousHeat) * heatEasing, std::memory_order_relaxed);

    float peak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < count; ++c)
            peak = std::max (peak, buffer.getMagnitude (c, 0, numSamples));
    outputPeak.store (peak, std::memory_order_relaxed);

    const auto& memory = stage.telemetry();
    thermalLevel.store (memory.thermal, std::memory_order_relaxed);
    blockingLevel.store (memory.blocking, std::memory_order_relaxed);
    slewHitRatio.store (memory.slewHitRatio, std::memory_order_relaxed);

    blockCount.fetch_add (1);
}

// Where the sound of a percent parameter heads: its value plus the host's
// modulation, within the range.
float BrandleProcessor::target (const std::atomic<float>* param, int parameterIndex) const noexcept
{
    return zr::clampUnit (0.01f * param->load (std::memory_order_relaxed) + modulationOf (parameterIndex));
}

//==============================================================================
bool BrandleProcessor::isModulatable (int parameterIndex) noexcept
{
    return parameterIndex == parameter_index::drive || parameterIndex == parameter_index::blend;
}

void BrandleProcessor::setModulation (int parameterIndex, float offset) noexcept
{
    // An offset beyond the whole range moves nothing further; one that is not a number moves nothing.
    if (isModulatable (parameterIndex))
        modulation[(size_t) parameterIndex].store (std::isfinite (offset) ? std::clamp (offset, -1.0f, 1.0f) : 0.0f,
                                                   std::memory_order_relaxed);
}

float BrandleProcessor::modulationOf (int parameterIndex) const noexcept
{
    return isModulatable (parameterIndex) ? modulation[(size_t) parameterIndex].load (std::memory_order_relaxed) : 0.0f;
}

void BrandleProcessor::clearModulation() noexcept
{
    for (auto& m : modulation)
        m.store (0.0f, std::memory_order_relaxed);
}

void BrandleProcessor::setHostIndication (int parameterIndex, const HostIndication& indication)
{
    if (parameterIndex >= 0 && parameterIndex < (int) indications.size())
        indications[(size_t) parameterIndex] = indication;
}

BrandleProcessor::HostIndication BrandleProcessor::hostIndication (int parameterIndex) const
{
    return parameterIndex >= 0 && parameterIndex < (int) indications.size() ? indications[(size_t) parameterIndex]
                                                                              : HostIndication {};
}

void BrandleProcessor::setEditorSize (int width, int height)
{
    if (width > 0 && height > 0 && width <= maxEditorSize && height <= maxEditorSize)
        std::tie (editorWidth, editorHeight) = std::pair { width, height };
}

//==============================================================================
bool BrandleProcessor::isRenderOversampling (int factor) noexcept
{
    return factor == renderAsPlayback || zr::Oversampler::isFactor (factor);
}

int BrandleProcessor::latencyFor (int playback, int render)
{
    return std::max (zr::Stage::latencySamples (playback),
                     zr::Stage::latencySamples (render == renderAsPlayback ? playback : render));
}

void BrandleProcessor::setOversampling (int factor)
{
    if (! zr::Oversampler::isFactor (factor) || factor == getOversampling())
        return;
    reserveOversampling (factor);
    playbackFactor.store (factor, std::memory_order_release);
    settingsChanged();
}

void BrandleProcessor::setRenderOversampling (int factor)
{
    if (! isRenderOversampling (factor) || factor == getRenderOversampling())
        return;
    reserveOversampling (factor);
    renderFactor.store (factor, std::memory_order_release);
    settingsChanged();
}

// The host hears of the new latency, and that the state changed; the audio
// thread follows on its next block.
void BrandleProcessor::settingsChanged()
{
    setLatencySamples (latencyFor (getOversampling(), getRenderOversampling()));
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

int BrandleProcessor::targetFactor() const noexcept
{
    // Acquired: the factor's memory was allocated before it was stored.
    const int render = renderFactor.load (std::memory_order_acquire);
    return isNonRealtime() && render != renderAsPlayback ? render : playbackFactor.load (std::memory_order_acquire);
}

int BrandleProcessor::targetLatency() const noexcept
{
    return latencyFor (getOversampling(), getRenderOversampling());
}

// Runs the stages and the dry path at the factor and latency the settings
// and the host's mode ask for; their oversamplers start from silence.
void BrandleProcessor::adoptOversampling() noexcept
{
    const int factor = targetFactor();
    latencySamples = targetLatency();
    for (auto& stage : stages)
        stage.setOversampling (factor, latencySamples);
    dryOversampler.setFactor (factor, latencySamples);
    activeFactor.store (factor, std::memory_order_relaxed);
}

// Nothing has been heard since preparation or a reset: a change made since
// then needs no ramp or fade. Hosts set their values after preparing (LV2
// ports before the first run, CLAP values in the first block), and the first
// block plays them as if they had been there all along; likewise a host that
// switches to rendering just before it starts.
void BrandleProcessor::adoptBeforeFirstBlock() noexcept
{
    if (heardSinceSettled)
        return;
    adoptControls();
    if (oversamplingPending())
        adoptOversampling();
}

bool BrandleProcessor::oversamplingPending() const noexcept
{
    return targetFactor() != activeFactor.load (std::memory_order_relaxed) || targetLatency() != latencySamples;
}

// A pending change fades the output out, takes effect in the silence and
// fades back in; before anything was heard it takes effect at once.
void BrandleProcessor::followOversampling (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept
{
    heardSinceSettled = true;
    const bool pending = oversamplingPending();
    if (! pending && switchGain >= 1.0f)
        return;

    float* const* out = buffer.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        switchGain = pending ? std::max (0.0f, switchGain - switchStep) : std::min (1.0f, switchGain + switchStep);
        for (int c = 0; c < count; ++c)
            out[c][i] *= switchGain;
    }
    if (pending && switchGain <= 0.0f)
        adoptOversampling();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrandleProcessor();
}
