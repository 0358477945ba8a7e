// Fuzz target: the input is a sequence of CLAP host calls on the adapter
// (activation at any rate, blocks with parameter values and modulation of any
// value, id and time, state loads through streams that read in any chunk size
// or misbehave, text conversions, reset, and calls out of order: blocks while
// inactive or not started, deactivation without stop, port configurations at
// any time). Every output sample must be finite, and whatever came before,
// the state saves legal values and reloads to the same bytes.
#include "FuzzInput.h"
#include "TestHost.h"
#include "processor/PluginProcessor.h"

#include <limits>
#include <string>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace
{
using namespace clap_testing;
using fuzzing::FuzzInput;

std::vector<clap_id> parameterIds (const clap_plugin_params_t& params, const clap_plugin_t* plugin)
{
    std::vector<clap_id> ids;
    for (std::uint32_t i = 0; i < params.count (plugin); ++i)
    {
        clap_param_info_t info {};
        if (params.get_info (plugin, i, &info))
            ids.push_back (info.id);
    }
    ids.push_back (0xdeadbeef); // no such parameter
    return ids;
}

// A stream over the input's bytes that reads in chunks of any size, or lies about what it read.
bool loadThroughStream (const clap_plugin_t* plugin, const clap_plugin_state_t& state, FuzzInput& in)
{
    struct Source
    {
        const std::uint8_t* bytes;
        std::size_t size, position, chunk;
        std::uint8_t lie;
    } source {};
    source.chunk = 1 + in.byte() % 64;
    source.lie = in.byte() % 8;
    source.bytes = in.take (in.raw<std::uint16_t>() % 20000, source.size);
    const clap_istream_t stream { &source, [] (const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
                                      auto& self = *static_cast<Source*> (s->ctx);
                                      if (self.lie == 1)
                                          return (std::int64_t) size + 1;
                                      if (self.lie == 2)
                                          return -3;
                                      const auto n = std::min<std::uint64_t> (
                                          { size, self.chunk, self.size - self.position });
                                      if (n > 0)
                                          std::memcpy (buffer, self.bytes + self.position, n);
                                      self.position += n;
                                      return (std::int64_t) n;
                                  } };
    return state.load (plugin, &stream);
}

// Each saved value within its parameter's range and on its step, and the
// state reloading to the same bytes, as hosts that compare states expect.
void checkSavedState (const clap_plugin_t* plugin)
{
    const auto saved = saveState (plugin);
    fuzzing::check (! saved.empty(), "the state saves");
    const auto params = state_reader::read (saved.data(), saved.size());
    fuzzing::check (params.has_value(), "the saved state is ours");
    static const auto& reference = *new BrandleProcessor(); // only its parameters' ranges are read
    for (const auto& p : *params)
        if (const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (reference.parameters.getParameter (p.id)))
        {
            const auto& range = parameter->getNormalisableRange();
            fuzzing::check (p.value && *p.value >= range.start && *p.value <= range.end
                                && range.snapToLegalValue (*p.value) == *p.value,
                            "a saved value is within its range and on its step");
        }
    fuzzing::check (loadState (plugin, saved, 4096), "our own state loads");
    fuzzing::check (saveState (plugin) == saved, "save, load and save give the same bytes");
}

void run (FuzzInput& in)
{
    // Initialised once and never torn down: the entry's deinit must not race the exit of statics.
    static const auto* library = new PluginLibrary (&clap_entry);
    PluginInstance instance (*library, BRANDLE_CLAP_ID);
    fuzzing::check (instance.valid(), "the plug-in is created");
    const auto& params = *instance.extension<clap_plugin_params_t> (clapabi::ids::params);
    const auto& state = *instance.extension<clap_plugin_state_t> (clapabi::ids::state);
    const auto ids = parameterIds (params, instance.plugin);

    static const double rates[] = { 48000.0, 44100.0, 96000.0, 1.0, 384000.0, 0.0, 1000.0, 1536000.0,
                                    std::numeric_limits<double>::denorm_min(), 1.0e-30, 1.0e10, 1.0e300,
                                    std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN() };
    static const std::uint32_t maxFrames[] = { 512, 1, 64, 4096, 0 };
    static const double values[] = { 0.0, 1.0, 0.5, 2.0, -1.0, 1.0e300, -1.0e300,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity() };
    std::uint32_t frames = 0;
    std::vector<float> left, right;
    for (int step = 0; step < 48 && ! in.empty(); ++step)
    {
        switch (in.byte() % 10)
        {
            case 0:
                instance.deactivate();
                frames = in.pick (maxFrames);
                if (! instance.activate (in.pick (rates), frames))
                    frames = 0;
                break;
            case 1: // a block with events, if active
            {
                if (! instance.active || frames == 0)
                    break;
                const auto n = std::uint32_t (1 + in.byte() % frames);
                left.assign (n, 0.25f);
                right.assign (n, -0.25f);
                // Values and modulation, at any time (out of order and beyond the block too).
                EventLists events;
                for (int e = in.byte() % 24; e > 0; --e)
                {
                    const auto kind = in.byte();
                    const auto id = in.pick (ids);
                    const double value = in.byte() < 128 ? in.pick (values) : in.raw<double>();
                    const auto time = std::uint32_t (in.raw<std::uint16_t>() % (n + 64));
                    if (kind % 2 == 0)
                        events.addParamValue (id, value, time);
                    else
                        events.addParamMod (id, value, time);
                }
                float* channels[2] = { left.data(), right.data() };
                instance.process (channels, channels, 2, n, &events);
                for (std::uint32_t i = 0; i < n; ++i)
                    fuzzing::check (fuzzing::isAudible (left[i]) && fuzzing::isAudible (right[i]),
                                    "output is finite and normal");
                break;
            }
            case 2: // events while inactive
            {
                EventLists events;
                events.addParamValue (in.pick (ids), in.byte() < 128 ? in.pick (values) : in.raw<double>());
                params.flush (instance.plugin, &events.in, &events.out);
                break;
            }
            case 3:
                loadThroughStream (instance.plugin, state, in);
                break;
            case 4: // save, then load what was saved
            {
                const auto saved = saveState (instance.plugin, 1 + in.byte() % 16);
                fuzzing::check (saved.empty() || loadState (instance.plugin, saved, 1 + in.byte() % 4096),
                                "our own state loads");
                break;
            }
            case 5: // text both ways, with any text and any value
            {
                std::size_t length = 0;
                const auto* text = in.take (in.byte() % 24, length);
                const std::string s (reinterpret_cast<const char*> (text), length);
                double value = 0.0;
                const auto id = in.pick (ids);
                if (params.text_to_value (instance.plugin, id, s.c_str(), &value))
                    fuzzing::check (std::isfinite (value), "text gives a finite value");
                char out[64];
                params.value_to_text (instance.plugin, id, in.raw<double>(), out, 1 + in.byte() % 64);
                break;
            }
            case 7: // a block whatever the state, with as many channels as the host likes
            {
                const std::uint32_t channels = 1 + in.byte() % 3, n = 1 + in.byte() % 256;
                std::vector<std::vector<float>> audio (channels, std::vector<float> (n, 0.25f));
                audio[0][0] = std::numeric_limits<float>::quiet_NaN();
                std::vector<float*> pointers;
                for (auto& c : audio)
                    pointers.push_back (c.data());
                const auto status = instance.process (pointers.data(), pointers.data(), channels, n);
                fuzzing::check (status == clapabi::process::continueProcessing || status == clapabi::process::error,
                                "a documented status");
                for (const auto& c : audio)
                    for (float x : c)
                        fuzzing::check (fuzzing::isAudible (x), "output is finite and normal");
                break;
            }
            case 8: // deactivation without stopping first
                instance.plugin->deactivate (instance.plugin);
                instance.active = instance.processing = false;
                frames = 0;
                break;
            case 9: // a port configuration, whatever the state
                if (const auto* configs = instance.extension<clap_plugin_audio_ports_config_t> (clapabi::ids::audioPortsConfig))
                    configs->select (instance.plugin, in.byte() % 3);
                break;
            default:
                if (instance.active)
                    instance.plugin->reset (instance.plugin);
                break;
        }
    }
    checkSavedState (instance.plugin);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzInput in (data, size);
    run (in);
    return 0;
}
