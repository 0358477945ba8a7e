#pragma once

#include "LastGoodValues.h"
#include "LinearSmoother.h"
#include "ParameterIds.h"
#include "StateReader.h"
#include "stages/Circuits.h"
#include "stages/Stage.h"
#include "vst3/LatencyAnnouncer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <utility>

// Brandle's audio processor: three preamp stages, one per page, with drive
// smoothing, page crossfades, a latency-matched dry path, blend and bypass,
// and the values the editor animates from.
class BrandleProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    static constexpr int numPages = zr::numCircuits;

    BrandleProcessor();
    ~BrandleProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // A VST3 host's component handler: the host hears the latency at once.
    void setIComponentHandler (Steinberg::FUnknown* handler) override;

    // Sets a parameter in its own units (percent, page index), as a host would.
    void setPlain (const char* id, float plainValue);

    // The oversampling factor for playback (2, 4, 8 or 16) and the one used
    // whenever the host renders offline (0: the playback one). Message thread;
    // anything else is ignored. The latency covers both, so a host's switch
    // to rendering never changes it.
    void setOversampling (int factor);
    void setRenderOversampling (int factor);
    int getOversampling() const noexcept { return playbackFactor.load (std::memory_order_relaxed); }
    int getRenderOversampling() const noexcept { return renderFactor.load (std::memory_order_relaxed); }
    static constexpr int renderAsPlayback = 0;
    static bool isRenderOversampling (int factor) noexcept;
    // The factor the audio thread runs at now.
    int activeOversampling() const noexcept { return activeFactor.load (std::memory_order_relaxed); }
    // The latency the settings give, whichever of the two factors is running.
    static int latencyFor (int playback, int render);

    // A host's modulation of Drive or Blend: an offset in normalised units on
    // top of the parameter's value. The sound follows value + offset (clamped
    // to the range, through the same smoothing); the value, what hosts read
    // and the saved state keep the value alone. Any thread.
    static bool isModulatable (int parameterIndex) noexcept;
    void setModulation (int parameterIndex, float offset) noexcept;
    float modulationOf (int parameterIndex) const noexcept;
    void clearModulation() noexcept;

    // How the host shows a parameter (mapped to a controller, automated), for
    // the editor to show as well; a colour of 0 means the host gave none.
    // Message thread; never saved.
    struct HostIndication
    {
        bool mapped = false;
        juce::Colour mappingColour;
        int automation = 0; // none, present, playing, recording, overriding
        juce::Colour automationColour;
    };
    static constexpr int automationPlaying = 2, automationRecording = 3, automationOverriding = 4;
    void setHostIndication (int parameterIndex, const HostIndication& indication);
    HostIndication hostIndication (int parameterIndex) const;

    // The editor's size as the user left it, saved with the instance so that
    // the editor reopens at it (0 x 0 before any resize). Message thread.
    void setEditorSize (int width, int height);
    std::pair<int, int> getEditorSize() const noexcept { return { editorWidth, editorHeight }; }
    static constexpr int maxEditorSize = 16384;

    // The sample rates it runs at, from the lowest to well above the highest
    // any host offers. Prepared at any other rate (zero, subnormal, huge, not
    // a number), it passes audio through scrubbed, as before any preparation.
    static constexpr double minSampleRate = 1000.0, maxSampleRate = 1536000.0;
    static bool isSupportedSampleRate (double rate) noexcept;

    // Whether bytes are a saved state that setStateInformation would load.
    static bool isLoadableState (const void* data, std::size_t sizeInBytes);
    static constexpr std::size_t maxStateSize = state_reader::maxStateBytes;

    juce::AudioProcessorValueTreeState parameters;

    // Written by the audio thread at the end of every block it writes; read by
    // the editor. blockCount is incremented last.
    std::atomic<float> heat { 0.0f };
    std::atomic<float> outputPeak { 0.0f }, thermalLevel { 0.0f }, blockingLevel { 0.0f }, slewHitRatio { 0.0f };
    std::atomic<int> blockCount { 0 };

private:
    friend struct BrandleProcessorProbe; // tests look at the private path state

    int takeInput (juce::AudioBuffer<float>& buffer) noexcept;
    void pushDry (const juce::AudioBuffer<float>& source, int numChannels, int numSamples) noexcept;
    void alignDry (int count, int numSamples) noexcept;
    void catchUpDry (int count, int numSamples) noexcept;
    int processWet (juce::AudioBuffer<float>& input) noexcept;
    void playDry (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    juce::AudioBuffer<float> work (int count, int numSamples) noexcept;
    static void writeOutput (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& made) noexcept;
    void publishBypassed() noexcept;
    void prepareDryPath (int numChannels, int maximumBlockSize);
    void clearDryPath() noexcept;
    void forgetPreparation();
    void settleControls() noexcept;
    void adoptControls() noexcept;
    bool isTransportJump (juce::int64 time, int numSamples) const noexcept;
    void followTransport (int count, int numSamples) noexcept;
    bool inputIsSilent (int count, int numSamples) const noexcept;
    void prepareStages (double sampleRate, int maximumBlockSize, int numChannels);
    int largestChosenFactor() const noexcept;
    void reserveOversampling (int factor);
    void runStage (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept;
    void runStagesOnClock (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept;
    void copyInputForFade (int count, int numSamples) noexcept;
    void crossfadePages (juce::AudioBuffer<float>& buffer, int count, int numSamples, float drive) noexcept;
    void blend (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept;
    void resumeFade (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept;
    void publish (const juce::AudioBuffer<float>& buffer, int count, int numSamples, float drive) noexcept;
    int readPage (int fallback) const noexcept;
    int targetFactor() const noexcept;
    int targetLatency() const noexcept;
    void adoptOversampling() noexcept;
    void followOversampling (juce::AudioBuffer<float>& buffer, int count, int numSamples) noexcept;
    void settingsChanged();
    bool oversamplingPending() const noexcept;
    void adoptBeforeFirstBlock() noexcept;
    void loadSettings (const std::vector<state_reader::Param>& params);
    float target (const std::atomic<float>* param, int parameterIndex) const noexcept;

    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* blendParam = nullptr;
    std::atomic<float>* pageParam = nullptr;

    std::array<zr::Stage, numPages> stages;
    LinearSmoother driveSmoothed;
    LinearSmoother blendSmoothed;
    int currentPage = 0, previousPage = 0;
    int pageFadeRemaining = 0, pageFadeLength = 0;
    bool needsStageReset = false;
    int resumeFadeRemaining = 0;
    bool playingWet = false; // the last block played the circuit, so bypass fades out of it
    int bypassFadeRemaining = 0;
    juce::AudioBuffer<float> dryRing, delayedDry, inputCopy, fadeBuffer;
    int dryWritePos = 0;
    int latencySamples = 0;
    zr::Oversampler dryOversampler;
    juce::AudioBuffer<float> alignedDry;
    // Host samples the dry path's round trip runs over before the blend hears
    // it again. Measured: from 256 on the dry signal is within -130 dB of the
    // trip that never waited, from 512 within -160 dB; at 1024, the same bits.
    static constexpr int dryCatchUp = 1024;
    bool dryAligned = false;      // the round trip ran on every block since the last catch-up
    bool dryTripRan = false;      // ... and on the block in hand
    bool alignDryAlways = false;  // tests: the round trip runs on every block, bypassed or not, heard or not
    int duckRemaining = 0, duckLength = 1;
    juce::int64 lastTimeInSamples = -1;
    int lastBlockSamples = 0; // length of the block that reported lastTimeInSamples
    bool wasPlaying = false;      // the last position report said the transport played
    // Samples of silence in a row at the input while stopped; a fresh or reset instance counts as rested.
    static constexpr juce::int64 rested = juce::int64 (1) << 40;
    juce::int64 silentRun = rested;
    int restLength = 1;
    float blockDrive = 0.0f; // the drive of the current stage's last process call
    std::atomic<int> playbackFactor { zr::Oversampler::defaultFactor }, renderFactor { renderAsPlayback };
    std::atomic<int> activeFactor { zr::Oversampler::defaultFactor };
    // A change of factor or latency fades the output out, switches in the
    // silence, then fades back in: the oversampler restarts from nothing.
    float switchGain = 1.0f, switchStep = 1.0f;
    bool heardSinceSettled = false; // a block has been played since preparation or reset
    LastGoodValues lastGoodValues { parameters };
    std::array<std::atomic<float>, 2> modulation { 0.0f, 0.0f }; // drive, blend
    std::array<HostIndication, 3> indications;
    int editorWidth = 0, editorHeight = 0;
    LatencyAnnouncer latencyAnnouncer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandleProcessor)
};
