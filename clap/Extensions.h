#pragma once

#include "Plugin.h"

namespace clapjuce
{
// The C function tables; each entry forwards to the instance. Each table is
// defined in the file of its extension.
struct Extensions
{
    static const clap_plugin_params_t params;
    static const clap_plugin_audio_ports_t audioPorts;
    static const clap_plugin_audio_ports_config_t audioPortsConfig;
    static const clap_plugin_state_t state;
    static const clap_plugin_latency_t latency;
    static const clap_plugin_tail_t tail;
    static const clap_plugin_render_t render;
    static const clap_plugin_gui_t gui;
    static const clap_plugin_remote_controls_t remoteControls;
    static const clap_plugin_param_indication_t paramIndication;

    // What the platform's event loop offers the host (its timer and window
    // system services), or nullptr.
    static const void* eventLoopExtension (const char* id);
    static EventLoop* eventLoopOf (const clap_plugin_t* p) { return Plugin::of (p).eventLoop.get(); }
};

// The text as UTF-8 into a host's fixed field, cut to fit and terminated.
void copyString (char* destination, std::size_t capacity, const juce::String& text);
} // namespace clapjuce
