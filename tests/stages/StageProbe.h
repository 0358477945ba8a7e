/*
 * Opens the internals of Stage and LoudnessMatch to unit tests. A test calls probe on an object
 * and gets a small struct of references bound to that object's members, so reading shows the live
 * state and writing changes it. The probes also forward single processing steps, which lets a test
 * set up state, run one step and look at the result. They own nothing, so the object must outlive
 * the probe and any reference taken from it.
 */
#pragma once

#include "stages/Shapers.h"
#include "stages/Stage.h"

#include <type_traits>

namespace zr
{
// Access to a learner's measurements and steps, for its unit tests.
struct LoudnessMatchProbe
{
    // Reaching any non-public member here depends on LoudnessMatch naming this struct as a friend.
    // References are bound once and cannot be moved to another object, so a probe can be copied
    // but not assigned.
    explicit LoudnessMatchProbe (LoudnessMatch& l)
        : lm (l), type (l.type), numChannels (l.numChannels), decimation (l.decimation), slowWindow (l.slowWindow),
          shadowGain (l.shadowGain), outputScale (l.outputScale), shelf (l.shelf), highPass (l.highPass),
          shadowState (l.shadowState), inputState (l.inputState), blockShadowPower (l.blockShadowPower),
          shadowPower (l.shadowPower), blockInputPower (l.blockInputPower), blockOutputPower (l.blockOutputPower),
          inputPower (l.inputPower), outputPower (l.outputPower), shadowAtDrive (l.shadowAtDrive),
          slowCount (l.slowCount), fastCount (l.fastCount), blockSamples (l.blockSamples), segment (l.segment),
          segmentFraction (l.segmentFraction), clock (l.clock), clockAtBlockStart (l.clockAtBlockStart), channelToggle (l.channelToggle),
          correctionSamples (l.correctionSamples), overHoldSamples (l.overHoldSamples), batch (l.batch)
    {
    }

    // Passes its arguments on unchanged, so that a test can run one step alone and look at the
    // measurements before the next.
    void observeInput (const juce::AudioBuffer<float>& input, int channels, float drive, bool withDrive) noexcept
    {
        lm.observeInput (input, channels, drive, withDrive);
    }
    void observeOutput (const juce::AudioBuffer<float>& output, int channels) noexcept { lm.observeOutput (output, channels); }
    void learn (bool withDrive) noexcept { lm.learn (withDrive); }
    bool hasCorrection() const noexcept { return lm.hasCorrection(); }

    LoudnessMatch& lm;
    ShaperType& type;
    int& numChannels;
    int& decimation;
    float& slowWindow;
    // A reference to an array keeps the array's length in its type, so a changed dimension in
    // LoudnessMatch stops the build here instead of letting a test index past the end.
    float (&shadowGain)[LoudnessMatch::numShadows];
    float& outputScale;
    float (&shelf)[5];
    float (&highPass)[4];
    float (&shadowState)[2][4][LoudnessMatch::numShadows];
    float (&inputState)[2][4];
    float (&blockShadowPower)[LoudnessMatch::numShadows];
    float (&shadowPower)[LoudnessMatch::numShadows];
    float& blockInputPower;
    float& blockOutputPower;
    float& inputPower;
    float& outputPower;
    float& shadowAtDrive;
    double& slowCount;
    double& fastCount;
    int& blockSamples;
    int& segment;
    float& segmentFraction;
    std::uint32_t& clock;
    std::uint32_t& clockAtBlockStart;
    std::uint32_t& channelToggle;
    double& correctionSamples;
    int& overHoldSamples;
    LoudnessMatch::Batch& batch;
};

// Access to a stage's filters, memories and steps, for its unit tests.
struct StageProbe
{
    explicit StageProbe (Stage& s)
        : stage (s), voicing (s.voicing), sampleRate (s.sampleRate), oversampledRate (s.oversampledRate),
          numChannels (s.numChannels), maxBlockSize (s.maxBlockSize), driveCurve (s.driveCurve),
          blockingDepth (s.blockingDepth), blockingAttack (s.blockingAttack), blockingCeiling (s.blockingCeiling),
          slewLimit (s.slewLimit), thermal (s.thermal), slewHits (s.slewHits), slewSamples (s.slewSamples),
          channels (s.channels), makeupTableDb (s.makeupTableDb), loudness (s.loudness), makeupGain (s.makeupGain),
          observeCount (s.observeCount), gainRamp (s.gainRamp)
    {
    }

    // One shaper pass over a block with curve S, whatever the stage's circuit.
    template <typename S>
    void shapeBlock (juce::dsp::AudioBlock<float>& block, int channelCount) noexcept
    {
        // A stage the test set up by hand has no scratch yet.
        for (auto* scratch : { &stage.shapeInput, &stage.shapeBias, &stage.shapeIntegral })
            if (scratch->size() < 2 * block.getNumSamples())
                scratch->resize (2 * block.getNumSamples());
        // The stage's own row is kept so that it can be put back after the pass; without that,
        // later calls on this stage would go on with the borrowed circuit.
        const Circuit* own = stage.circuitRow;
        // The loop variable must be a reference: the stage keeps the address of the table's row,
        // and the address of a copy would dangle. If no row uses the shaper, the stage's own row
        // stays in place.
        for (const auto& c : circuits)
            if (c.shaper == typeOf<S>())
                stage.circuitRow = &c;
        stage.shape (block, channelCount);
        stage.circuitRow = own;
    }
    void updateLevelDependentCoefficients (float drive, float level) noexcept
    {
        stage.updateLevelDependentCoefficients (drive, level);
    }

    Stage& stage;
    Voicing& voicing;
    double& sampleRate;
    double& oversampledRate;
    int& numChannels;
    int& maxBlockSize;
    float& driveCurve;
    float& blockingDepth;
    float& blockingAttack;
    float& blockingCeiling;
    float& slewLimit;
    float& thermal;
    int& slewHits;
    int& slewSamples;
    decltype (Stage::channels)& channels;
    float (&makeupTableDb)[Stage::makeupTableSize];
    LoudnessMatch& loudness;
    float& makeupGain;
    int& observeCount;
    std::vector<float>& gainRamp;

private:
    // Maps a shaper class to its enum value at compile time. Whatever is neither Soft nor Medium
    // counts as Hard, so a new shaper needs its own branch here or it would be run as Hard.
    template <typename S>
    static constexpr ShaperType typeOf() noexcept
    {
        if constexpr (std::is_same_v<S, SoftShaper>)
            return ShaperType::Soft;
        else if constexpr (std::is_same_v<S, MediumShaper>)
            return ShaperType::Medium;
        else
            return ShaperType::Hard;
    }
};

// Probes read const objects too; tests only.
inline StageProbe probe (const Stage& s) { return StageProbe (const_cast<Stage&> (s)); }
// The argument's type picks the overload, so calls can be nested, as in probe (probe
// (stage).loudness). Writing through a probe is defined only if the object itself was not declared
// const. A const reference also binds to a temporary, whose probe dangles once the statement ends.
inline LoudnessMatchProbe probe (const LoudnessMatch& l) { return LoudnessMatchProbe (const_cast<LoudnessMatch&> (l)); }
} // namespace zr
