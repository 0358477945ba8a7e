#include "BenchSignals.h"
#include "processor/PluginProcessor.h"
#include "stages/Calibration.h"

namespace
{
void setPlain (BrandleProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}
} // namespace

// The whole processor's prepareToPlay from cold: three calibrations on two cores.
static void ProcessorPrepareCold (benchmark::State& state)
{
    BrandleProcessor p;
    for (auto _ : state)
    {
        zr::calibration::clearCache();
        p.prepareToPlay (bench::sampleRate, 512);
    }
}
BENCHMARK (ProcessorPrepareCold)->Unit (benchmark::kMillisecond)->UseRealTime();

// Steady processing: the heard stage, the idle stages observing and the dry path.
// Argument: blend in percent; 1 switches pages on every 8th block.
static void ProcessorBlock (benchmark::State& state)
{
    constexpr int block = 512;
    BrandleProcessor p;
    setPlain (p, "drive", 50.0f);
    setPlain (p, "blend", float (state.range (0)));
    p.prepareToPlay (bench::sampleRate, block);

    const bool switching = state.range (1) != 0;
    const auto source = bench::programme (2, bench::programmeLength);
    juce::AudioBuffer<float> work (2, block);
    juce::MidiBuffer midi;
    int offset = 0, blocks = 0;
    for (auto _ : state)
    {
        if (switching && ++blocks % 8 == 0)
            setPlain (p, "page", float ((blocks / 8) % 3));
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, offset, block);
        p.processBlock (work, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        offset = (offset + block) % source.getNumSamples();
    }
    bench::reportRealTimeFactor (state, block);
}
BENCHMARK (ProcessorBlock)->Args ({ 100, 0 })->Args ({ 50, 0 })->Args ({ 100, 1 })->ArgNames ({ "blend", "switching" });
