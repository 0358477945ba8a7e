/*
 * Provides the entry point through which a host starts the library, gets the plug-in factory and
 * creates instances. The host calls init first, then asks for the factory by id, and the factory
 * describes and creates the one plug-in. A shared count of init calls keeps JUCE running until the
 * matching last deinit, and creation is refused while it is zero.
 */
#include "Plugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

namespace clapjuce
{
namespace
{
int initCount = 0; // entry init/deinit pairs; the host calls them on its main thread

const clap_plugin_descriptor_t& descriptor()
{
    // Built once, on first use; being static, it stays valid for the host and for each Plugin
    // given its address.
    static const clap_plugin_descriptor_t d = [] {
        const auto& p = product();
        clap_plugin_descriptor_t result {};
        result.clap_version = clapabi::version;
        result.id = p.id;
        result.name = p.name;
        result.vendor = p.vendor;
        result.url = p.url;
        result.manual_url = "";
        result.support_url = "";
        result.version = p.version;
        result.description = p.description;
        result.features = p.features;
        return result;
    }();
    return d;
}

const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, std::uint32_t index) { return index == 0 ? &descriptor() : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t* {
        // The null tests must precede strcmp and the read of the host's version.
        if (host == nullptr || id == nullptr || std::strcmp (id, descriptor().id) != 0
            || ! clapabi::isCompatible (host->clap_version) || initCount == 0)
            return nullptr;
        // The new Plugin is not owned here; only its C interface goes back to the host.
        return (new Plugin (host, &descriptor()))->clapPlugin();
    },
};
} // namespace
} // namespace clapjuce

extern "C"
{
// The one symbol the plug-in exports (the attribute is the platform's, from the build).
CLAPJUCE_EXPORT extern const clap_plugin_entry_t clap_entry;

const clap_plugin_entry_t clap_entry {
    clapabi::version,
    [] (const char*) {
        // Only the first init starts JUCE; nested ones just count.
        if (clapjuce::initCount++ == 0)
            juce::initialiseJuce_GUI();
        return true;
    },
    [] {
        // The test against zero stops a surplus deinit from driving the count negative. After two
        // inits, only the second deinit shuts JUCE down.
        if (clapjuce::initCount > 0 && --clapjuce::initCount == 0)
            juce::shutdownJuce_GUI();
    },
    [] (const char* id) -> const void* {
        return id != nullptr && std::strcmp (id, clapabi::ids::pluginFactory) == 0 ? &clapjuce::factory : nullptr;
    },
};
}
