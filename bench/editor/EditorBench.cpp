#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <KVArt.h>
#include <benchmark/benchmark.h>

namespace
{
// The framework's GUI, started on first use and never shut down: the benchmark
// library's main has no place to end it before static destruction, and ending
// it there (after the framework's own statics are gone) crashed the program on exit.
void gui()
{
    static auto* instance = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (instance);
}
} // namespace

// Building the art store from the whole compiled-in resource list.
static void ArtStoreBuild (benchmark::State& state)
{
    gui();
    const kv::ArtSource source { KVArt::namedResourceList, KVArt::namedResourceListSize, KVArt::getNamedResource };
    for (auto _ : state)
    {
        kv::ArtStore store (source);
        benchmark::DoNotOptimize (store.images.size());
    }
    state.counters["resources"] = KVArt::namedResourceListSize;
}
BENCHMARK (ArtStoreBuild)->Unit (benchmark::kMicrosecond);

// Painting the face with every layer and particle pool busy (loud audio at
// high drive on Rare, whose face has the most layers), with the software
// renderer; argument: display scale.
static void EditorPaint (benchmark::State& state)
{
    gui();
    const float scale = (float) state.range (0);
    BrandleProcessor processor;
    auto* drive = processor.parameters.getParameter ("drive");
    drive->setValueNotifyingHost (0.9f);
    std::unique_ptr<BrandleEditor> editor (new BrandleEditor (processor));
    double nowMs = 1000.0;
    editor->clock = [&nowMs] { return nowMs; };
    processor.heat = 0.8f;
    processor.thermalLevel = 0.6f;
    for (int i = 0; i < 120; ++i)
    {
        processor.outputPeak = 0.8f;
        ++processor.blockCount;
        nowMs += 1000.0 / 60.0;
        editor->tick();
    }
    juce::Image image (juce::Image::ARGB, juce::roundToInt (560 * scale), juce::roundToInt (560 * scale), true,
                       juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (EditorPaint)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMillisecond);

// The page drawing alone, for comparison with the whole face.
static void FacePageOnly (benchmark::State& state)
{
    gui();
    BrandleProcessor processor;
    std::unique_ptr<BrandleEditor> editor (new BrandleEditor (processor));
    juce::Image image (juce::Image::ARGB, 560, 560, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintPage (g, 0, 1.0f);
    }
}
BENCHMARK (FacePageOnly)->Unit (benchmark::kMillisecond);

