#include "BenchSignals.h"
#include "processor/PluginProcessor.h"
#include "stages/Calibration.h"
#include "stages/SimdPath.h"

namespace
{
constexpr int switchEvery = 8; // blocks between page changes in the switching case

// One processor as a host would run it: prepared at a rate, a block size and
// a channel count, at drive 50 %, on one page or switching pages.
struct Session
{
    BrandleProcessor processor;
    juce::AudioBuffer<float> source, work;
    juce::MidiBuffer midi;
    int block, offset = 0, blocks = 0;
    bool switching;

    Session (double rate, int channels, int blockSize, int page, float blend, bool switchPages, int factor = 2)
        : block (blockSize), switching (switchPages)
    {
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor.setBusesLayout (mono);
        }
        processor.setPlain (parameter_ids::drive, 50.0f);
        processor.setPlain (parameter_ids::blend, blend);
        processor.setPlain (parameter_ids::page, (float) page);
        processor.setOversampling (factor);
        processor.prepareToPlay (rate, block);
        source = bench::programme (channels, bench::programmeLength);
        work.setSize (channels, block);
    }

    void play (float (*fill) (int, int) = nullptr)
    {
        if (switching && ++blocks % switchEvery == 0)
            processor.setPlain (parameter_ids::page, float ((blocks / switchEvery) % zr::numCircuits));
        for (int c = 0; c < work.getNumChannels(); ++c)
        {
            if (fill == nullptr)
                work.copyFrom (c, 0, source, c, offset, block);
            else
                for (int i = 0; i < block; ++i)
                    work.setSample (c, i, fill (c, i));
        }
        processor.processBlock (work, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        offset = (offset + block) % (source.getNumSamples() - block);
    }
};
} // namespace

// The whole processor's prepareToPlay from cold: three calibrations on two cores.
static void ProcessorPrepareCold (benchmark::State& state)
{
    BrandleProcessor p;
    p.setOversampling (int (state.range (0)));
    for (auto _ : state)
    {
        zr::calibration::clearCache();
        p.prepareToPlay (bench::sampleRate, 512);
    }
}
BENCHMARK (ProcessorPrepareCold)->ArgName ("oversampling")->Arg (2)->Arg (16)->Unit (benchmark::kMillisecond)->UseRealTime();

// Prepared again with the same settings, as hosts do on every transport start.
static void ProcessorPrepareAgain (benchmark::State& state)
{
    BrandleProcessor p;
    p.prepareToPlay (bench::sampleRate, 512);
    for (auto _ : state)
        p.prepareToPlay (bench::sampleRate, 512);
}
BENCHMARK (ProcessorPrepareAgain)->Unit (benchmark::kMillisecond)->UseRealTime();

// Steady processing: the heard stage, the idle stages observing and the dry path.
static void ProcessorBlock (benchmark::State& state)
{
    const double rate = double (state.range (0));
    const int block = int (state.range (2));
    Session s (rate, int (state.range (1)), block, int (state.range (3)), float (state.range (4)), state.range (5) != 0);
    for (auto _ : state)
        s.play();
    bench::reportRealTimeFactor (state, block, rate);
}
static void processorCases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "channels", "block", "page", "blend", "switching" });
    for (int page = 0; page < zr::numCircuits; ++page)
        for (int blend : { 100, 50 })
            b->Args ({ 48000, 2, 512, page, blend, 0 });
    b->Args ({ 48000, 2, 512, 0, 100, 1 });
    for (int rate : { 44100, 96000 })
        b->Args ({ rate, 2, 512, 0, 100, 0 });
    b->Args ({ 48000, 1, 512, 0, 100, 0 });
    for (int block : { 32, 128, 2048 })
        b->Args ({ 48000, 2, block, 0, 100, 0 });
}
BENCHMARK (ProcessorBlock)->Apply (processorCases);

// Every page at every factor, 48 kHz stereo in blocks of 512.
static void ProcessorOversampling (benchmark::State& state)
{
    Session s (bench::sampleRate, 2, 512, int (state.range (1)), 100.0f, false, int (state.range (0)));
    for (auto _ : state)
        s.play();
    bench::reportRealTimeFactor (state, 512, bench::sampleRate);
}
BENCHMARK (ProcessorOversampling)->ArgsProduct ({ { 2, 4, 8, 16 }, { 0, 1, 2 } })->ArgNames ({ "factor", "page" });

// The curves forced onto the baseline lanes and onto AVX2 (where the CPU has
// it; elsewhere both rows run the baseline), side by side.
static void ProcessorSimdPath (benchmark::State& state)
{
    const auto before = zr::activeSimdPath();
    zr::forceSimdPath (state.range (2) == 0 ? zr::SimdPath::baseline : zr::SimdPath::avx2);
    state.SetLabel (zr::simdPathName (zr::activeSimdPath()));
    Session s (bench::sampleRate, 2, 512, int (state.range (1)), 100.0f, false, int (state.range (0)));
    for (auto _ : state)
        s.play();
    bench::reportRealTimeFactor (state, 512, bench::sampleRate);
    zr::forceSimdPath (before);
}
BENCHMARK (ProcessorSimdPath)->ArgsProduct ({ { 2, 16 }, { 0, 1, 2 }, { 0, 1 } })->ArgNames ({ "factor", "page", "avx2" });

// Silence, and a signal of 1e-30 (far below the smallest normal number once
// filtered): neither may cost more than music.
static void ProcessorQuietInput (benchmark::State& state)
{
    Session s (bench::sampleRate, 2, 512, int (state.range (1)), 100.0f, false);
    const auto fill = state.range (0) == 0 ? +[] (int, int) { return 0.0f; }
                                           : +[] (int c, int i) { return (i + c) % 2 == 0 ? 1.0e-30f : -1.0e-30f; };
    for (auto _ : state)
        s.play (fill);
    bench::reportRealTimeFactor (state, 512);
}
BENCHMARK (ProcessorQuietInput)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->ArgNames ({ "tiny", "page" });
