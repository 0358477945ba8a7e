// The oversampling settings through the whole processor: what the user
// hears at every factor, the latency it reports, the settings in its state,
// the switch to the render setting, and a change while playing.
#include "ProcessorFixture.h"
#include "Spurs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace processor_testing;

namespace
{
struct Setting
{
    int page = 0;
    float drive = 0.0f, blend = 100.0f;
    int factor = 2;
    double sampleRate = processor_testing::rate;
};

// The processor as a host plays it, in blocks of 512.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const Setting& s, int* latency = nullptr)
{
    BrandleProcessor processor;
    processor.setPlain (parameter_ids::page, (float) s.page);
    processor.setPlain (parameter_ids::drive, s.drive);
    processor.setPlain (parameter_ids::blend, s.blend);
    processor.setOversampling (s.factor);
    processor.prepareToPlay (s.sampleRate, 512);
    if (latency != nullptr)
        *latency = processor.getLatencySamples();
    auto output = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                       std::min (512, output.getNumSamples() - start));
        processor.processBlock (view, midi);
    }
    return output;
}

juce::MemoryBlock stateOf (BrandleProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

// A state as an older version saved it: the parameters only, or with settings as given.
juce::MemoryBlock stateWith (const juce::String& settings)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<STATE><PARAM id=\"drive\" value=\"40\"/>" + settings + "</STATE>"), state);
    return state;
}
} // namespace

// What an analyzer shows of the whole plug-in above 2x at the hard spots,
// where a harmonic lands a few hertz under half the rate: the loudest line
// anywhere in the band that is not a harmonic of the tone (sidebands from a
// gain or filter moved by a measurement that beats against the tone, lines at
// the block rate, and folded harmonics all count). brandle-spurs sweeps the
// rest of the band.
TEST (Oversampling, NoSpurAtTheHardSpotsAboveTwoTimes)
{
    // The tones a third, a quarter and a sixth of the rate from a harmonic at
    // half of it; 8x holds the tighter limit up to 8 kHz (above, the curves'
    // own harmonics near its rate fold back, as the sweep shows).
    const struct
    {
        double rate, toneHz;
        int factor;
        double limitDb;
    } spots[] = { { 48000.0, 7997.0, 16, -100.0 }, { 48000.0, 11993.0, 16, -100.0 }, { 44100.0, 7347.0, 16, -100.0 },
                  { 44100.0, 11018.0, 16, -100.0 }, { 96000.0, 15997.0, 16, -100.0 }, { 48000.0, 7997.0, 8, -95.0 },
                  { 44100.0, 7347.0, 8, -95.0 } };
    for (const auto& spot : spots)
        for (int page : { 0, 1 })
            for (float drive : { 100.0f, 50.0f })
            {
                const auto line = spurs::measure ({ page, drive, spot.factor, spot.rate, spot.toneHz });
                EXPECT_LE (line.db, spot.limitDb) << zr::circuits[page].name << " " << spot.factor << "x, drive " << drive << ", "
                                                  << spot.toneHz << " Hz at " << spot.rate << ": a line at " << line.hz << " Hz";
            }
}

TEST (Oversampling, ReportedLatencyIsTheMeasuredDelayAtEveryFactorAndRate)
{
    // Blend 0 plays the input after its trip through the oversampling: a low
    // tone comes out exactly the reported number of samples late.
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (int factor : zr::Oversampler::factors)
        {
            const auto tone = testing_signals::sine (2, 8192, 60.0, sampleRate, 0.5f);
            int latency = -1;
            const auto out = render (tone, { 0, 50.0f, 0.0f, factor, sampleRate }, &latency);
            EXPECT_EQ (latency, zr::Stage::latencySamples (factor));
            int best = -1;
            float bestError = 1.0e9f;
            for (int lag = 0; lag < 16; ++lag)
            {
                float error = 0.0f;
                for (int i = 4096; i < 8192; ++i)
                    error = std::max (error, std::abs (out.getSample (0, i) - tone.getSample (0, i - lag)));
                if (error < bestError)
                    bestError = error, best = lag;
            }
            EXPECT_EQ (best, latency) << factor << "x at " << sampleRate;
        }
}

TEST (Oversampling, TheDryPathStaysAlignedAtEveryFactor)
{
    // Tones across the band, wet (blend 100) against dry (blend 0): the phase
    // between them, which is what a blend combs on, is never further apart
    // than at 2x. (At 2x the two anti-aliased passes delay the circuit by half
    // a sample of the oversampled rate more than the dry path; above 2x that
    // shrinks with the factor, and the circuit's own filters are the same.)
    const int length = 24000, window = 12000; // whole cycles of every tone below
    const auto phaseBetween = [&] (int factor, double hz) {
        const auto tone = testing_signals::sine (2, length, hz, rate, 0.05f);
        const auto at = [&] (float blend) {
            const auto out = render (tone, { 0, 0.0f, blend, factor }, nullptr);
            std::complex<double> sum;
            for (int i = length - window; i < length; ++i)
                sum += double (out.getSample (0, i)) * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * i / rate);
            return sum;
        };
        return std::abs (std::arg (at (100.0f) / at (0.0f))) * 180.0 / juce::MathConstants<double>::pi;
    };
    for (double hz : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0 })
    {
        const double at2x = phaseBetween (2, hz);
        for (int factor : { 4, 8, 16 })
        {
            const double degrees = phaseBetween (factor, hz);
            RecordProperty ("phase_" + std::to_string (int (hz)) + "Hz_" + std::to_string (factor) + "x", std::to_string (degrees));
            EXPECT_LE (degrees, at2x + 1.0) << hz << " Hz, " << factor << "x";
        }
    }
}

TEST (Oversampling, SettingsTravelWithTheStateAndOldStatesGetTheDefaults)
{
    BrandleProcessor saved;
    saved.setOversampling (8);
    saved.setRenderOversampling (16);
    const auto state = stateOf (saved);

    BrandleProcessor loaded;
    loaded.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (loaded.getOversampling(), 8);
    EXPECT_EQ (loaded.getRenderOversampling(), 16);
    EXPECT_EQ (loaded.getLatencySamples(), BrandleProcessor::latencyFor (8, 16));

    const struct
    {
        const char* settings;
        int playback, render;
    } cases[] = {
        { "", 2, 0 }, // from before the settings: the defaults
        { "<PARAM id=\"oversampling\" value=\"4\"/>", 4, 0 },
        { "<PARAM id=\"oversampling\" value=\"3\"/><PARAM id=\"renderOversampling\" value=\"2\"/>", 8, 2 },
        { "<PARAM id=\"oversampling\" value=\"nan\"/><PARAM id=\"renderOversampling\" value=\"32\"/>", 8, 16 },
        { "<PARAM id=\"oversampling\" value=\"4.5\"/><PARAM id=\"renderOversampling\" value=\"-4\"/>", 8, 16 },
        { "<PARAM id=\"oversampling\" value=\"4\"/><PARAM id=\"oversampling\" value=\"16\"/>", 8, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings);
        BrandleProcessor p;
        p.setOversampling (8);
        p.setRenderOversampling (16);
        const auto old = stateWith (c.settings);
        p.setStateInformation (old.getData(), (int) old.getSize());
        EXPECT_EQ (p.getOversampling(), c.playback);
        EXPECT_EQ (p.getRenderOversampling(), c.render);
    }
}

TEST_F (ProcessorFixture, RenderingRunsAtTheRenderSettingWithTheSameLatency)
{
    processor.setOversampling (4);
    processor.setRenderOversampling (16);
    const int latency = processor.getLatencySamples();
    EXPECT_EQ (latency, BrandleProcessor::latencyFor (4, 16));
    prepare();
    auto audio = signal (512);
    process (audio);
    EXPECT_EQ (processor.activeOversampling(), 4);

    // A host that goes offline without preparing again: the next blocks fade
    // out, switch and fade back in; the latency stays.
    processor.setNonRealtime (true);
    for (int b = 0; b < 8; ++b)
    {
        auto more = signal (512, b);
        process (more);
        ASSERT_TRUE (testing_signals::allFiniteAndNormal (more));
    }
    EXPECT_EQ (processor.activeOversampling(), 16);
    EXPECT_EQ (processor.getLatencySamples(), latency);

    // "Same as playback" renders at the playback factor.
    processor.setRenderOversampling (BrandleProcessor::renderAsPlayback);
    processor.prepareToPlay (rate, 512);
    EXPECT_EQ (processor.activeOversampling(), 4);
}

TEST (Oversampling, ChangingTheFactorWhilePlayingDoesNotClick)
{
    // A steady mix of tones at drive 50: no step around the change is larger
    // than the music's own largest step, and the change takes effect.
    const auto music = [] {
        auto a = testing_signals::sine (2, int (rate), 220.0, rate, 0.3f);
        const auto b = testing_signals::sine (2, int (rate), 3100.0, rate, 0.1f);
        for (int c = 0; c < 2; ++c)
            a.addFrom (c, 0, b, c, 0, a.getNumSamples());
        return a;
    }();
    for (int from : zr::Oversampler::factors)
        for (int to : zr::Oversampler::factors)
        {
            if (from == to)
                continue;
            SCOPED_TRACE (testing::Message() << from << "x to " << to << "x");
            BrandleProcessor processor;
            processor.setPlain (parameter_ids::drive, 50.0f);
            processor.setOversampling (from);
            processor.prepareToPlay (rate, 250);
            auto out = music;
            juce::MidiBuffer midi;
            float ownStep = 0.0f, changeStep = 0.0f;
            for (int start = 0; start < out.getNumSamples(); start += 250)
            {
                if (start == 24000)
                    processor.setOversampling (to);
                juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, 250);
                processor.processBlock (view, midi);
                for (int i = std::max (start, 1); i < start + 250; ++i)
                {
                    const float step = std::abs (out.getSample (0, i) - out.getSample (0, i - 1));
                    (start < 24000 ? ownStep : changeStep) = std::max (start < 24000 ? ownStep : changeStep, step);
                }
            }
            EXPECT_EQ (processor.activeOversampling(), to);
            EXPECT_LE (changeStep, 1.05f * ownStep);
        }
}
