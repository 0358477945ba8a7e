#include "BenchSignals.h"
#include "stages/Calibration.h"
#include "stages/Stage.h"

#include <array>

// One prepared stage per page at 48 kHz stereo, drive 0.5, several block sizes.
static void StageProcess (benchmark::State& state)
{
    const int page = int (state.range (0));
    const int block = int (state.range (1));
    zr::Stage stage;
    stage.prepare (page, bench::sampleRate, block, 2);

    const auto source = bench::programme (2, bench::programmeLength);
    juce::AudioBuffer<float> work (2, block);
    int offset = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, offset, block);
        stage.process (work, 0.5f, true);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        offset = (offset + block) % source.getNumSamples();
    }
    bench::reportRealTimeFactor (state, block);
}
BENCHMARK (StageProcess)->ArgsProduct ({ { 0, 1, 2 }, { 64, 512, 2048 } })->ArgNames ({ "page", "block" });

// An idle stage's observe, averaged over its every-fourth-call schedule.
static void StageObserve (benchmark::State& state)
{
    zr::Stage stage;
    stage.prepare (int (state.range (0)), bench::sampleRate, 512, 2);
    const auto input = bench::programme (2, 512);
    for (auto _ : state)
        stage.observe (input, 2, 512);
    bench::reportRealTimeFactor (state, 512);
}
BENCHMARK (StageObserve)->DenseRange (0, zr::numCircuits - 1)->ArgName ("page");

// Preparing all three stages from cold (the calibration cache emptied first),
// one after the other, as the plain computation would.
static void PrepareThreeStagesCold (benchmark::State& state)
{
    for (auto _ : state)
    {
        zr::calibration::clearCache();
        std::array<zr::Stage, zr::numCircuits> stages;
        for (int k = 0; k < zr::numCircuits; ++k)
            stages[size_t (k)].prepare (k, bench::sampleRate, 512, 2);
        benchmark::DoNotOptimize (stages.back().calibratedMakeupDb (1.0f));
    }
}
BENCHMARK (PrepareThreeStagesCold)->Unit (benchmark::kMillisecond)->UseRealTime();
