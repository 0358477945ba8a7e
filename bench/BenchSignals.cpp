/*
 * Makes the repeatable test signal that benchmarks play and turns a benchmark's CPU time into two
 * speed counters.
 */
#include "BenchSignals.h"

namespace bench
{
juce::AudioBuffer<float> programme (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    // The fixed seed gives the same noise on every run, so timings stay comparable.
    juce::Random r (4711);
    // Samples are uniform in ±0.2, so the RMS is 0.2 / sqrt (3), about 0.115 or -18.8 dBFS.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, 0.2f * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

void reportRealTimeFactor (benchmark::State& state, int framesPerIteration, double rate)
{
    // A rate counter divides by the benchmark's CPU time.
    state.counters["realtime_x"] = benchmark::Counter (double (framesPerIteration) / rate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
    // kInvert flips frames per CPU second into CPU seconds per frame.
    state.counters["cpu_per_frame"] = benchmark::Counter (double (framesPerIteration),
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
}
} // namespace bench
