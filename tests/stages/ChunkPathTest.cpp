#include "TestSignals.h"
#include "stages/Stage.h"

#include <gtest/gtest.h>

using namespace zr;
using namespace testing_signals;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Runs a whole buffer through a stage in host-sized blocks.
void run (Stage& stage, juce::AudioBuffer<float>& audio, float drive, bool live = true)
{
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       std::min (block, audio.getNumSamples() - start));
        stage.process (view, drive, live);
    }
}

// Loudness change in dB after 3 s of learning, measured over the fourth second.
double loudnessChangeDb (int page, float drive)
{
    Stage stage;
    stage.prepare (page, rate, block, 2);
    const int learn = int (3 * rate), measure = int (rate);
    const auto input = pinkNoise (2, learn + measure, 0.1259f);
    auto output = input;
    run (stage, output, drive);
    return toDb (kWeightedRms (output, 0, rate, learn, measure) / kWeightedRms (input, 0, rate, learn, measure));
}
} // namespace

TEST (ChunkPathSound, LoudnessHeldAcrossTheDriveSweep)
{
    for (int page = 0; page < 3; ++page)
        for (float drive : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            const double change = loudnessChangeDb (page, drive);
            RecordProperty ("page" + std::to_string (page) + "_drive" + std::to_string (int (drive * 100)), std::to_string (change));
            EXPECT_NEAR (change, 0.0, 1.0) << "page " << page << " drive " << drive;
        }
}
