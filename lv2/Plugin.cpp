#include "Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace lv2juce
{
namespace
{
// Plug-in and editor instances alive; a host may create them on more than one thread.
std::mutex frameworkUsersLock;
int frameworkUsers = 0;

constexpr int largestPreparedBlock = 1 << 16; // longer host blocks are run in pieces

// The longest block the host promises, from its options, or nothing.
int maxBlockFromOptions (const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    if (options == nullptr)
        return 0;
    const LV2_URID intType = map.map (map.handle, LV2_ATOM__Int);
    const LV2_URID maxKey = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalKey = map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength);
    int maxLength = 0, nominal = 0;
    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
    {
        if (o->type != intType || o->size != sizeof (std::int32_t) || o->value == nullptr)
            continue;
        std::int32_t v;
        std::memcpy (&v, o->value, sizeof v);
        if (o->key == maxKey)
            maxLength = v;
        else if (o->key == nominalKey)
            nominal = v;
    }
    return maxLength > 0 ? maxLength : std::max (nominal, 0);
}

std::string stateKeyFor (const char* uri) { return std::string (uri) + ":StateString"; }
} // namespace

FrameworkUse::FrameworkUse()
{
    const std::lock_guard<std::mutex> lock (frameworkUsersLock);
    if (frameworkUsers++ == 0)
        juce::initialiseJuce_GUI();
}

FrameworkUse::~FrameworkUse()
{
    const std::lock_guard<std::mutex> lock (frameworkUsersLock);
    if (--frameworkUsers == 0)
        juce::shutdownJuce_GUI();
}

thread_local bool Plugin::applyingHostValues = false;

const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

Plugin::Plugin (double rate, const LV2_Feature* const* features) : sampleRate (rate)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    processor.reset (product().createProcessor());
    controlPorts = controlPortsOf (*processor);
    ports = layoutFor (controlPorts);
    connections.assign (ports.numPorts(), nullptr);
    lastPortValues = std::make_unique<std::atomic<float>[]> (controlPorts.size());
    for (size_t i = 0; i < controlPorts.size(); ++i)
        lastPortValues[i].store (std::numeric_limits<float>::quiet_NaN());
    portsAtLoad.assign (controlPorts.size(), std::numeric_limits<float>::quiet_NaN());

    if (const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map)))
    {
        transport = std::make_unique<Transport> (*map);
        processor->setPlayHead (transport.get());
        stringType = map->map (map->handle, LV2_ATOM__String);
        stateKey = map->map (map->handle, stateKeyFor (product().uri).c_str());
        const auto* options = static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options));
        if (const int promised = maxBlockFromOptions (options, *map); promised > 0)
            maxBlock = std::min (promised, largestPreparedBlock);
    }

    // Stereo always: a host that leaves the second channel unconnected gets
    // its one channel processed as dual mono.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (stereo);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
}

Plugin::~Plugin()
{
    if (active)
        processor->releaseResources();
    processor.reset();
}

void Plugin::connect (std::uint32_t port, void* data) noexcept
{
    if (port >= connections.size())
        return;
    connections[port] = data;
    // Hosts may read the latency before the first run, to set up their delay compensation.
    if (port == ports.latency())
        writeLatency();
}

void Plugin::writeLatency() noexcept
{
    if (auto* latency = static_cast<float*> (connections[ports.latency()]))
        *latency = (float) processor->getLatencySamples();
}

void Plugin::activate()
{
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor->prepareToPlay (sampleRate, maxBlock);
    scratch.setSize ((int) PortLayout::maxChannels, maxBlock, false, true, true);
    active = true;
}

void Plugin::deactivate()
{
    if (! active)
        return;
    processor->releaseResources();
    active = false;
}

// A port's value is applied when it differs from what the port held when last
// read, so the processor keeps a value the editor or a state load gave it
// until the host moves the control. After a state load, a port the host has
// not written since keeps the state's value: a host that restores an older
// project has no values of its own for the ports, and the loaded state must
// win; a value the host writes after the load is its own and applies.
void Plugin::readControls() noexcept
{
    const juce::ScopedValueSetter<bool> guard (applyingHostValues, true);
    for (size_t i = 0; i < controlPorts.size(); ++i)
        if (const auto* port = static_cast<const float*> (connections[PortLayout::firstParameter + i]))
            readControl (i, *port);
    stateLoaded = false;
}

void Plugin::readControl (std::size_t i, float value) noexcept
{
    const bool changed = value != lastPortValues[i].load (std::memory_order_relaxed);
    lastPortValues[i].store (value, std::memory_order_relaxed);
    const bool keepsLoadedState = stateLoaded && (std::isnan (portsAtLoad[i]) || value == portsAtLoad[i]);
    if (! changed || keepsLoadedState || ! std::isfinite (value))
        return;
    auto& control = controlPorts[i];
    const float normalised = control.normalisedOf (value);
    if (normalised != control.parameter->getValue())
    {
        control.parameter->setValue (normalised);
        control.parameter->sendValueChangedMessageToListeners (normalised);
    }
}

// Before the first run nothing has read the ports, yet the editor may be open
// and the host may save: both see the values the first run would play.
void Plugin::readControlsBeforeFirstRun() noexcept
{
    if (! hasRun())
        readControls();
}

void Plugin::takeHostValue (std::size_t parameterIndex, float value) noexcept
{
    if (hasRun() || parameterIndex >= controlPorts.size())
        return;
    const juce::ScopedValueSetter<bool> guard (applyingHostValues, true);
    readControl (parameterIndex, value);
}

bool Plugin::hasRead (std::size_t parameterIndex, float value) const noexcept
{
    return parameterIndex < controlPorts.size() && lastPortValues[parameterIndex].load (std::memory_order_relaxed) == value;
}

void Plugin::run (std::uint32_t numSamples) noexcept
{
    readControls();
    running.store (true, std::memory_order_relaxed);
    const auto* enabledPort = static_cast<const float*> (connections[ports.enabled()]);
    const bool enabled = enabledPort == nullptr || ! (*enabledPort <= 0.5f); // a non-number counts as on
    if (const auto* freeWheel = static_cast<const float*> (connections[ports.freeWheeling()]))
        processor->setNonRealtime (*freeWheel > 0.5f);

    if (transport != nullptr)
        transport->read (static_cast<const LV2_Atom_Sequence*> (connections[ports.transport()]));
    if (active)
    {
        juce::ScopedNoDenormals noDenormals;
        for (std::uint32_t offset = 0; offset < numSamples; offset += (std::uint32_t) maxBlock)
            processPiece ((int) offset, (int) std::min<std::uint32_t> ((std::uint32_t) maxBlock, numSamples - offset), enabled);
    }

    writeLatency();
}

// The piece is made in memory of our own and written to the host's outputs
// whole, so a host that reads its buffers late never finds half-made audio.
void Plugin::processPiece (int offset, int length, bool enabled) noexcept
{
    constexpr int channels = (int) PortLayout::maxChannels;
    const auto* firstIn = static_cast<const float*> (connections[PortLayout::firstAudioInput]);
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = static_cast<const float*> (connections[PortLayout::firstAudioInput + (size_t) c]);
        if (in == nullptr && c == 1)
            in = firstIn; // one channel connected: it plays as dual mono
        if (in != nullptr)
            scratch.copyFrom (c, 0, in + offset, length);
        else
            scratch.clear (c, 0, length);
    }

    juce::AudioBuffer<float> buffer (scratch.getArrayOfWritePointers(), channels, length);
    midi.clear();
    if (enabled)
        processor->processBlock (buffer, midi);
    else
        processor->processBlockBypassed (buffer, midi);
    if (transport != nullptr)
        transport->advance (length);

    for (int c = 0; c < channels; ++c)
        if (auto* out = static_cast<float*> (connections[PortLayout::firstAudioOutput + (size_t) c]))
            juce::FloatVectorOperations::copy (out + offset, scratch.getReadPointer (c), length);
}

LV2_State_Status Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (store == nullptr || stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;
    readControlsBeforeFirstRun();
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    // The text form earlier builds stored, so projects move both ways.
    const auto text = block.toBase64Encoding();
    return store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (retrieve == nullptr || stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    // Base64 takes 4 characters for 3 bytes, plus a short length prefix.
    const std::size_t longestText = product().maxStateSize / 3 * 4 + 64;
    const std::size_t length = ::strnlen (data, std::min (size, longestText + 1));
    if (length > longestText)
        return LV2_STATE_ERR_UNKNOWN;
    for (std::size_t i = 0; i < length; ++i)
        if ((unsigned char) data[i] >= 128)
            return LV2_STATE_ERR_UNKNOWN;

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (juce::String (data, length)) || block.getSize() == 0)
        return LV2_STATE_ERR_UNKNOWN;
    if (const auto check = product().isLoadableState; check != nullptr && ! check (block.getData(), block.getSize()))
        return LV2_STATE_ERR_UNKNOWN;
    {
        const juce::ScopedValueSetter<bool> guard (applyingHostValues, true);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }
    // What the ports hold now (unknown where unconnected): the values the loaded state overrides.
    for (size_t i = 0; i < controlPorts.size(); ++i)
    {
        const auto* port = static_cast<const float*> (connections[PortLayout::firstParameter + i]);
        portsAtLoad[i] = port != nullptr ? *port : std::numeric_limits<float>::quiet_NaN();
    }
    stateLoaded = true;
    writeLatency(); // the loaded settings may have changed it
    return LV2_STATE_SUCCESS;
}

//==============================================================================
namespace
{
Plugin& of (LV2_Handle h) { return *static_cast<Plugin*> (h); }

const LV2_State_Interface stateInterface {
    [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*) {
        return of (h).save (store, handle);
    },
    [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*) {
        return of (h).restore (retrieve, handle);
    },
};

bool hasRequiredFeatures (const LV2_Feature* const* features)
{
    return findFeature (features, LV2_URID__map) != nullptr;
}
} // namespace

const LV2_Descriptor Plugin::descriptor {
    product().uri,
    [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle {
        if (! (rate >= product().minSampleRate && rate <= product().maxSampleRate) || ! hasRequiredFeatures (features))
            return nullptr;
        return new Plugin (rate, features);
    },
    [] (LV2_Handle h, std::uint32_t port, void* data) { of (h).connect (port, data); },
    [] (LV2_Handle h) { of (h).activate(); },
    [] (LV2_Handle h, std::uint32_t n) { of (h).run (n); },
    [] (LV2_Handle h) { of (h).deactivate(); },
    [] (LV2_Handle h) { delete &of (h); },
    [] (const char* uri) -> const void* {
        return uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
    },
};
} // namespace lv2juce
