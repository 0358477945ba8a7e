/*
 * Times the oversampler in place on one repeated block of stereo noise, with setup kept outside
 * the timed loop.
 */
#include "BenchSignals.h"
#include "stages/Oversampler.h"

// The oversampler's trip up and down at each factor, 48 kHz stereo, 512-sample blocks.
static void OversamplerRoundTrip (benchmark::State& state)
{
    const int factor = int (state.range (0));
    constexpr int block = 512;
    zr::Oversampler oversampler;
    oversampler.prepare (2, block);
    oversampler.setFactor (factor);

    const auto source = bench::programme (2, block);
    juce::AudioBuffer<float> work (2, block);
    for (auto _ : state)
    {
        // AudioBlock only refers to work's samples, so copying the source again gives each trip
        // the same input.
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, 0, block);
        juce::dsp::AudioBlock<float> audio (work);
        oversampler.roundTrip (audio);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    bench::reportRealTimeFactor (state, block);
}
// The multiplier of 2 gives factors 2, 4, 8 and 16.
BENCHMARK (OversamplerRoundTrip)->RangeMultiplier (2)->Range (2, 16)->ArgName ("factor");
