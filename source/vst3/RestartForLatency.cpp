// Part of the VST3 plug-in only: the one place our code speaks the VST3
// interfaces, beside the framework's wrapper that defines them.
#include "vst3/LatencyAnnouncer.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace
{
void restartForLatency (Steinberg::FUnknown* handler)
{
    if (Steinberg::FUnknownPtr<Steinberg::Vst::IComponentHandler> componentHandler (handler); componentHandler != nullptr)
        componentHandler->restartComponent (Steinberg::Vst::kLatencyChanged);
}

const bool installed = [] {
    LatencyAnnouncer::restartForLatency = restartForLatency;
    return true;
}();
} // namespace
