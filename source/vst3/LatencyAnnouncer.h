#pragma once

#include <juce_events/juce_events.h>

namespace Steinberg
{
class FUnknown;
}

// Tells a VST3 host the plug-in's latency as soon as it connects. The
// framework's wrapper reports only changes of latency, so a host that keeps
// what it read at insert time would hold 0 until the first activation.
class LatencyAnnouncer : private juce::AsyncUpdater
{
public:
    ~LatencyAnnouncer() override;

    // The host's component handler (or null), as the wrapper passes it on;
    // the host is told from the message loop. Message thread.
    void announceTo (Steinberg::FUnknown* handler);

    // Set by the VST3 plug-in alone, which holds the VST3 interfaces: asks
    // the handler to read the latency again. Other formats leave it unset.
    static void (*restartForLatency) (Steinberg::FUnknown* handler);

private:
    void handleAsyncUpdate() override;

    // The wrapper's own handler, valid while it is connected to us.
    Steinberg::FUnknown* handler = nullptr;
};
