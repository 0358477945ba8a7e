#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <KVArt.h>
#include <benchmark/benchmark.h>

namespace
{
juce::ScopedJuceInitialiser_GUI& gui()
{
    static juce::ScopedJuceInitialiser_GUI instance;
    return instance;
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

// Painting the whole editor with the software renderer; argument: display scale.
static void EditorPaint (benchmark::State& state)
{
    gui();
    const float scale = (float) state.range (0);
    BrandleProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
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
