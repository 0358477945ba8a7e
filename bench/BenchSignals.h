#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

namespace bench
{
constexpr double sampleRate = 48000.0;
constexpr int programmeLength = 1 << 17; // the same material whatever the block size

// Seeded noise at about -18 dBFS RMS, the level the stages are voiced for.
juce::AudioBuffer<float> programme (int channels, int samples);

// Reports seconds of audio per second of CPU as "realtime_x", and the CPU
// seconds per sample frame as "cpu_per_frame".
void reportRealTimeFactor (benchmark::State& state, int framesPerIteration, double rate = sampleRate);
} // namespace bench
