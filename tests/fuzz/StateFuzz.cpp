// Fuzz target: any bytes as a saved state. The load must either change
// nothing or load settings that play, save and load again unchanged.
#include "FuzzInput.h"
#include "processor/PluginProcessor.h"

#include <array>

namespace
{
// Read in a fixed order, so two results can be compared as a whole.
std::array<float, 3> rawValues (BrandleProcessor& p)
{
    return { p.parameters.getRawParameterValue ("drive")->load(), p.parameters.getRawParameterValue ("blend")->load(),
             p.parameters.getRawParameterValue ("page")->load() };
}

BrandleProcessor& preparedProcessor()
{
    // Built once, on the first input, and then shared: settings loaded by one input are still
    // there when the next arrives, so a fault can depend on earlier inputs.
    static BrandleProcessor* processor = [] {
        auto* p = new BrandleProcessor(); // lives for the whole run
        p->prepareToPlay (48000.0, 256);
        return p;
    }();
    return *processor;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = preparedProcessor();
    // The size is passed as an int, so it is capped first to keep the conversion in range.
    p.setStateInformation (data, (int) std::min<std::size_t> (size, (std::size_t) std::numeric_limits<int>::max()));
    for (const float v : rawValues (p))
        fuzzing::check (std::isfinite (v), "a loaded value is finite");

    // 64 samples fit the 256 the processor was prepared for. The second channel runs 17 samples
    // ahead, so the two differ.
    juce::AudioBuffer<float> audio (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            audio.setSample (c, i, 0.3f * std::sin (0.05f * float (i + 17 * c)));
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            fuzzing::check (fuzzing::isAudible (audio.getSample (c, i)), "output is finite and normal");

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    fuzzing::check (BrandleProcessor::isLoadableState (saved.getData(), saved.getSize()), "our own state loads");
    const auto before = rawValues (p);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    // Exact comparison works because the values were found finite after the first load; a NaN
    // would never equal itself.
    fuzzing::check (rawValues (p) == before, "a save and load keeps every value");
    return 0;
}
