/*
 * Tells the host about the plug-in's single main port in each direction and lets it choose between
 * a stereo and a mono layout. The host enters through two static tables, whose functions reject a
 * null output struct and forward to the Plugin behind the clap_plugin_t. A chosen configuration
 * becomes a JUCE bus layout, and port queries read their channel counts back from the processor,
 * so they follow an accepted change.
 */
#include "Extensions.h"

namespace clapjuce
{
namespace
{
juce::AudioChannelSet channelSetFor (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

constexpr int numPortsConfigs = 2; // stereo, then mono
} // namespace

const clap_plugin_audio_ports_t Extensions::audioPorts {
    [] (const clap_plugin_t*, bool) -> std::uint32_t { return 1; },
    [] (const clap_plugin_t* p, std::uint32_t i, bool in, clap_audio_port_info_t* info) { return info != nullptr && Plugin::of (p).portInfo (i, in, *info); },
};

const clap_plugin_audio_ports_config_t Extensions::audioPortsConfig {
    [] (const clap_plugin_t*) -> std::uint32_t { return numPortsConfigs; },
    [] (const clap_plugin_t* p, std::uint32_t i, clap_audio_ports_config_t* c) { return c != nullptr && Plugin::of (p).portsConfig (i, *c); },
    [] (const clap_plugin_t* p, clap_id id) { return Plugin::of (p).selectPortsConfig (id); },
};

//==============================================================================
bool Plugin::portInfo (std::uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    // One port per direction, matching the count the table reports.
    if (index != 0)
        return false;
    const int channels = isInput ? processor->getTotalNumInputChannels() : processor->getTotalNumOutputChannels();
    // getBus returns null when the processor has no bus in this direction; the name then falls
    // back to a fixed one.
    const auto* bus = processor->getBus (isInput, 0);
    info = {};
    info.id = 0;
    copyString (info.name, sizeof (info.name), bus != nullptr ? bus->getName() : juce::String (isInput ? "Input" : "Output"));
    info.flags = clapabi::audioPortIsMain;
    info.channel_count = (std::uint32_t) channels;
    info.port_type = channels == 1 ? clapabi::ids::portMono : clapabi::ids::portStereo;
    info.in_place_pair = 0; // input 0 and output 0 may share buffers
    return true;
}

bool Plugin::portsConfig (std::uint32_t index, clap_audio_ports_config_t& config) const
{
    if (index >= (std::uint32_t) numPortsConfigs)
        return false;
    const int channels = index == 0 ? 2 : 1;
    config = {};
    // The id is the index itself, which selectPortsConfig relies on: 0 is stereo, 1 is mono.
    config.id = index;
    copyString (config.name, sizeof (config.name), channels == 2 ? "Stereo" : "Mono");
    config.input_port_count = config.output_port_count = 1;
    config.has_main_input = config.has_main_output = true;
    config.main_input_channel_count = config.main_output_channel_count = (std::uint32_t) channels;
    config.main_input_port_type = config.main_output_port_type = channels == 2 ? clapabi::ids::portStereo : clapabi::ids::portMono;
    return true;
}

bool Plugin::selectPortsConfig (clap_id id)
{
    // The thread check comes first, so it runs on every call. An active plug-in keeps its layout,
    // since it was prepared for that channel count.
    if (! requireMainThread ("audio ports config select") || active || id >= (clap_id) numPortsConfigs)
        return false;
    const auto set = channelSetFor (id == 0 ? 2 : 1);
    // Input and output get the same set, so a mixed layout such as mono to stereo can't be
    // selected here.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The processor may still refuse the layout, and the host gets that answer.
    return processor->setBusesLayout (layout);
}
} // namespace clapjuce
