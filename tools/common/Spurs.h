#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace spurs
{
// What an analyzer shows of a tone played through the plug-in: the loudest
// spectral line that is not a harmonic of the tone, anywhere in the audible
// band. Sidebands next to the tone, lines at the block rate and harmonics
// folded back from above half the rate all count.
struct Line
{
    double hz = 0.0;
    double db = -300.0; // re full scale: a full-scale sine reads 0 dB
};

// The analysis: a 7-term Blackman-Harris window over 2^17 samples, starting
// one second in (so the learner and the filters have settled).
constexpr int fftOrder = 17;
constexpr int fftSize = 1 << fftOrder;
constexpr double skipSeconds = 1.0;
// Lines closer than this to a harmonic belong to its main lobe (the window's
// lobe is 7 bins wide on each side).
constexpr int harmonicGuardBins = 8;
constexpr double lowestHz = 20.0, highestHz = 20000.0;

// How many samples a tone needs for one analysis at a rate.
int samplesNeeded (double sampleRate);

// The loudest non-harmonic line of one channel of a rendered tone; the
// buffer holds at least samplesNeeded (sampleRate) samples.
Line loudestNonHarmonic (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double toneHz);

// The `count` loudest non-harmonic lines (local peaks) of one channel, loudest first.
std::vector<Line> loudestLines (const juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double toneHz,
                                int count);

// The worse of the two channels' lines.
Line loudestNonHarmonic (const juce::AudioBuffer<float>& buffer, double sampleRate, double toneHz);

// One case of a sweep: a stereo sine at -6 dBFS through the whole plug-in,
// played as a host plays it in blocks of `block`.
struct Case
{
    int page = 0;
    float drive = 100.0f; // percent
    int factor = 2;
    double sampleRate = 48000.0;
    double toneHz = 997.0;
    int block = 512;
};
constexpr float toneLevel = 0.5f; // -6 dBFS

Line measure (const Case& c);
// The tone of a case as played through the plug-in.
juce::AudioBuffer<float> render (const Case& c);

// The tones of a sweep from 1 kHz to 18 kHz at a rate: spread evenly, plus the
// hard spots where harmonics land just under half the rate (a third and a
// sixth of the rate less a few hertz) and bright tones above 15 kHz.
std::vector<double> sweepTones (double sampleRate, int evenlySpread = 24);
// The hard spots alone.
std::vector<double> hardSpots (double sampleRate);
} // namespace spurs
