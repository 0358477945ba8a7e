#include "Extensions.h"

namespace clapjuce
{
const clap_plugin_state_t Extensions::state {
    [] (const clap_plugin_t* p, const clap_ostream_t* s) { return s != nullptr && Plugin::of (p).saveState (*s); },
    [] (const clap_plugin_t* p, const clap_istream_t* s) { return s != nullptr && Plugin::of (p).loadState (*s); },
};

bool Plugin::saveState (const clap_ostream_t& stream)
{
    if (! requireMainThread ("state save") || stream.write == nullptr)
        return false;
    const std::lock_guard<std::mutex> guard (stateLock);
    juce::MemoryBlock block;
    processor->getStateInformation (block);

    // Streams may take fewer bytes than offered; keep writing the rest.
    const auto* bytes = static_cast<const char*> (block.getData());
    std::size_t written = 0;
    while (written < block.getSize())
    {
        const auto n = stream.write (&stream, bytes + written, block.getSize() - written);
        if (n <= 0)
            return false;
        written += (std::size_t) n;
    }
    return true;
}

bool Plugin::loadState (const clap_istream_t& stream)
{
    if (! requireMainThread ("state load") || stream.read == nullptr)
        return false;
    const std::lock_guard<std::mutex> guard (stateLock);

    // Streams may deliver fewer bytes than asked for; read until the end. A
    // stream claiming more than it was asked for, or a negative count, fails.
    const std::size_t maxStateSize = product().maxStateSize;
    juce::MemoryBlock block;
    char chunk[4096];
    for (;;)
    {
        const auto n = stream.read (&stream, chunk, sizeof (chunk));
        if (n < 0 || n > (std::int64_t) sizeof (chunk))
            return false;
        if (n == 0)
            break;
        if (block.getSize() + (std::size_t) n > maxStateSize)
            return false;
        block.append (chunk, (std::size_t) n);
    }

    if (block.getSize() == 0)
        return false;
    if (const auto check = product().isLoadableState; check != nullptr && ! check (block.getData(), block.getSize()))
        return false;
    // The host that asked for the load knows the values changed: neither an
    // event nor a rescan goes back to it (some hosts take either as an edit).
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValues, true);
    processor->setStateInformation (block.getData(), (int) block.getSize());
    return true;
}
} // namespace clapjuce
