/*
 * Keeps the latest handler and defers the call to the message loop, where handler and hook are
 * checked again, since a null handler may have arrived meanwhile.
 */
#include "LatencyAnnouncer.h"

void (*LatencyAnnouncer::restartForLatency) (Steinberg::FUnknown*) = nullptr;

LatencyAnnouncer::~LatencyAnnouncer()
{
    cancelPendingUpdate();
}

void LatencyAnnouncer::announceTo (Steinberg::FUnknown* newHandler)
{
    handler = newHandler;
    if (handler != nullptr && restartForLatency != nullptr)
        triggerAsyncUpdate();
}

void LatencyAnnouncer::handleAsyncUpdate()
{
    if (handler != nullptr && restartForLatency != nullptr)
        restartForLatency (handler);
}
