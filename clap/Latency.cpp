/*
 * Answers the host's questions about latency and tail length in whole samples.
 */
#include "Extensions.h"

#include <cmath>

namespace clapjuce
{
const clap_plugin_latency_t Extensions::latency {
    [] (const clap_plugin_t* p) { return (std::uint32_t) std::max (0, Plugin::of (p).processor->getLatencySamples()); },
};

const clap_plugin_tail_t Extensions::tail {
    [] (const clap_plugin_t* p) {
        auto& self = Plugin::of (p);
        const double samples = self.processor->getTailLengthSeconds() * self.sampleRate;
        // NaN and negative lengths fail the test and give 0; an infinite tail gives 4294967295.
        return samples > 0.0 ? (std::uint32_t) std::min (std::round (samples), 4294967295.0) : 0u;
    },
};
} // namespace clapjuce
