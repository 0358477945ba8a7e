// Pins the sound: renders of the demo piece and of pink noise through each
// page at several drives and blends must stay within -60 dB of stored
// excerpts and within 0.05 dB of their stored loudness, and the aliasing of a
// 7997 Hz tone at full drive may not get worse. Making the processing cheaper
// may move the output by rounding, never by sound.
//
// After an intended change of sound, regenerate the reference with
//     BRANDLE_WRITE_SOUND_REFERENCE=1 build/tests/brandle_tests --gtest_filter='SoundReference*'
#include "DemoSignal.h"
#include "TestSignals.h"
#include "processor/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double seconds = 6.0;
// At 48 kHz the excerpt covers about 21 ms from 4 s on. Its last frame, 193023, lies well inside
// the 288000 frames of a six-second render; the comparison loop has no bounds check of its own, so
// keep start plus length below the render length.
constexpr int excerptStart = 4 * 48000, excerptLength = 1024; // per channel, after the learning settles
constexpr int loudnessStart = 2 * 48000;
// These lists also fix the layout of the stored file, which holds bare values without labels.
// Adding, removing or reordering an entry shifts the values behind it, so the reference must then
// be written anew.
constexpr float drives[] = { 0.0f, 30.0f, 80.0f, 100.0f };
constexpr float blends[] = { 100.0f, 50.0f };
// At 8000 Hz the fourth harmonic would fold from 32000 to 16000 Hz, right onto the second. At 7997
// Hz it folds from 31988 to 16012 Hz, 18 Hz away from the second at 15994, so the alias can be
// told from a true harmonic.
constexpr float aliasingToneHz = 7997.0f;

// The presence of the variable decides, not its value: setting it to 0 also turns writing on.
bool writing() { return std::getenv ("BRANDLE_WRITE_SOUND_REFERENCE") != nullptr; }

// Each call builds its own processor, so nothing learned in one case reaches the next. The
// settings are in place before prepareToPlay.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int page, float drive, float blend)
{
    BrandleProcessor processor;
    processor.setPlain (parameter_ids::page, (float) page);
    processor.setPlain (parameter_ids::drive, drive);
    processor.setPlain (parameter_ids::blend, blend);
    processor.prepareToPlay (rate, block);
    auto output = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        // The view shares the memory of the output copy, so processing happens in place. The last
        // block may be shorter: 288000 frames make 562 full blocks and one of 256.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, std::min (block, output.getNumSamples() - start));
        processor.processBlock (view, midi);
    }
    return output;
}

// Adds the powers of both channels before taking the logarithm; the floor turns silence into -300
// dB instead of minus infinity.
double loudnessDb (const juce::AudioBuffer<float>& x)
{
    const int length = x.getNumSamples() - loudnessStart;
    double power = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        const double rms = testing_signals::kWeightedRms (x, c, rate, loudnessStart, length);
        power += rms * rms;
    }
    return 10.0 * std::log10 (std::max (power, 1e-30));
}

struct Reference
{
    std::vector<float> values;
    std::size_t next = 0;

    // Past the end this yields NaN, which fails each comparison it enters, so a missing or short
    // reference shows up as failed checks rather than a read out of bounds.
    float take() { return next < values.size() ? values[next++] : std::nanf (""); }
};

Reference readReference()
{
    Reference r;
    std::ifstream in (BRANDLE_SOUND_REFERENCE_PATH, std::ios::binary);
    float v;
    while (in.read (reinterpret_cast<char*> (&v), sizeof v))
        r.values.push_back (v);
    return r;
}

void writeReference (const std::vector<float>& values)
{
    std::ofstream out (BRANDLE_SOUND_REFERENCE_PATH, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (values.data()), std::streamsize (values.size() * sizeof (float)));
}
} // namespace

TEST (SoundReference, RendersStayWithinSixtyDecibelsOfTheStoredSound)
{
    const int length = int (seconds * rate);
    auto pink = testing_signals::pinkNoise (2, length, 0.1259f, 7);
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> signal;
    } sources[] = { { "demo", tools::makeDemoSignal (rate, seconds) }, { "pink noise", pink } };

    // When writing, the comparisons are skipped, but values are still taken and collected in the
    // same order.
    const bool check = ! writing();
    auto reference = readReference();
    std::vector<float> written;
    for (const auto& source : sources)
        for (int page = 0; page < zr::numCircuits; ++page)
            for (float drive : drives)
                for (float blend : blends)
                {
                    SCOPED_TRACE (testing::Message() << source.name << ", " << zr::circuits[page].name << ", drive " << drive
                                                     << ", blend " << blend);
                    const auto out = render (source.signal, page, drive, blend);
                    const auto loudness = (float) loudnessDb (out);
                    written.push_back (loudness);
                    const float storedLoudness = reference.take();
                    if (check)
                    {
                        EXPECT_NEAR (loudness, storedLoudness, 0.05f);
                    }

                    // Error energy relative to stored energy: a deviation of one thousandth of the
                    // stored amplitude throughout gives exactly -60 dB.
                    double difference = 0.0, energy = 0.0;
                    for (int c = 0; c < 2; ++c)
                        for (int i = excerptStart; i < excerptStart + excerptLength; ++i)
                        {
                            const float now = out.getSample (c, i), then = reference.take();
                            written.push_back (now);
                            difference += double (now - then) * double (now - then);
                            energy += double (then) * then;
                        }
                    if (check)
                    {
                        EXPECT_LE (10.0 * std::log10 (std::max (difference, 1e-300) / std::max (energy, 1e-300)), -60.0);
                    }
                }

    const auto tone = testing_signals::sine (2, int (2.0 * rate), aliasingToneHz, rate, 0.5f);
    for (int page = 0; page < zr::numCircuits; ++page)
    {
        SCOPED_TRACE (zr::circuits[page].name);
        const auto alias = float (testing_signals::Spectrum (render (tone, page, 100.0f, 100.0f), 0, rate).worstFoldedHarmonicDb (aliasingToneHz));
        written.push_back (alias);
        const float storedAlias = reference.take();
        if (check)
        {
            // One-sided: less aliasing than stored passes, and up to 0.5 dB more is tolerated.
            EXPECT_LE (alias, storedAlias + 0.5f);
        }
    }

    if (writing())
    {
        writeReference (written);
        // Skipping returns from the test here, so the count check below does not run against the
        // old file.
        GTEST_SKIP() << "wrote the reference to " << BRANDLE_SOUND_REFERENCE_PATH;
    }
    EXPECT_EQ (reference.next, reference.values.size()) << "the reference holds more cases than were rendered";
}
