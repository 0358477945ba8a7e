/*
 * Carries parameter values between the host and the JUCE processor in both directions. Host events
 * enter through applyEvents, with applyingHostValues set so that the listener callbacks they cause
 * are not sent back. Changes from the editor go the other way: the callbacks at the end record
 * them in editorChanges through atomics, and sendQueuedEvents later turns them into output events.
 * The host names a parameter by a hash of its text ID, which indexById maps to an index.
 * toClapValue and fromClapValue translate between normalised values and the host's.
 */
#include "Extensions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace clapjuce
{
// The number depends on the text alone, so renaming an ID gives the parameter a new identity for
// the host.
clap_id parameterIdFor (const juce::String& parameterId) noexcept
{
    // FNV-1a over the UTF-8 bytes: the same id on every load, on every machine.
    std::uint32_t hash = 2166136261u;
    for (auto* p = parameterId.toRawUTF8(); *p != 0; ++p)
    {
        // The cast keeps a byte above 127 from being sign-extended, which would alter the upper
        // bits and make the id depend on whether char is signed.
        hash ^= (std::uint8_t) *p;
        hash *= 16777619u;
    }
    // The invalid id is reserved for "no parameter", so a hash that lands on it moves down by one.
    return hash == clapabi::invalidId ? hash - 1 : hash;
}

const clap_plugin_params_t Extensions::params {
    [] (const clap_plugin_t* p) { return (std::uint32_t) Plugin::of (p).parameters.size(); },
    [] (const clap_plugin_t* p, std::uint32_t i, clap_param_info_t* info) { return info != nullptr && Plugin::of (p).paramInfo (i, *info); },
    [] (const clap_plugin_t* p, clap_id id, double* v) { return v != nullptr && Plugin::of (p).paramValue (id, *v); },
    [] (const clap_plugin_t* p, clap_id id, double v, char* out, std::uint32_t cap) { return out != nullptr && Plugin::of (p).valueToText (id, v, out, cap); },
    [] (const clap_plugin_t* p, clap_id id, const char* text, double* v) { return text != nullptr && v != nullptr && Plugin::of (p).textToValue (id, text, *v); },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        auto& self = Plugin::of (p);
        // A flush stands in for process when that is not being called: it takes the host's values
        // in, then hands out the editor's queued changes.
        self.applyEvents (in);
        self.sendQueuedEvents (out);
    },
};

const clap_plugin_remote_controls_t Extensions::remoteControls {
    [] (const clap_plugin_t*) -> std::uint32_t { return product().remoteControls != nullptr ? 1 : 0; },
    [] (const clap_plugin_t* p, std::uint32_t i, clap_remote_controls_page_t* page) {
        return page != nullptr && Plugin::of (p).remoteControlsPage (i, *page);
    },
};

namespace
{
std::uint32_t argb (const clap_color_t* c)
{
    return c == nullptr ? 0u : (std::uint32_t (c->alpha) << 24 | std::uint32_t (c->red) << 16 | std::uint32_t (c->green) << 8 | c->blue);
}
} // namespace

const clap_plugin_param_indication_t Extensions::paramIndication {
    [] (const clap_plugin_t* p, clap_id id, bool mapped, const clap_color_t* colour, const char*, const char*) {
        Plugin::of (p).indicate (id, [&] (ProductInfo::Indication& i) {
            i.mapped = mapped;
            i.mappingColour = mapped ? argb (colour) : 0u;
        });
    },
    [] (const clap_plugin_t* p, clap_id id, std::uint32_t state, const clap_color_t* colour) {
        Plugin::of (p).indicate (id, [&] (ProductInfo::Indication& i) {
            // A state above the highest known one is treated as no automation, and then its colour
            // is dropped too.
            i.automation = state <= clapabi::param::automationOverriding ? state : clapabi::param::automationNone;
            i.automationColour = i.automation != clapabi::param::automationNone ? argb (colour) : 0u;
        });
    },
};

//==============================================================================
juce::AudioProcessorParameter* Plugin::parameterFor (clap_id id) const
{
    const auto found = indexById.find (id);
    return found != indexById.end() ? parameters[(size_t) found->second] : nullptr;
}

// Continuous parameters travel normalised (0..1); stepped ones as their step
// index, since a host rounds a stepped value to a whole number.
double Plugin::toClapValue (const juce::AudioProcessorParameter& p, float normalised) const
{
    // With 5 steps, 0.5 becomes round (0.5 * 4) = 2. A single step has no span to scale, so its
    // value goes through unchanged.
    if (p.isDiscrete() && p.getNumSteps() > 1)
        return std::round (double (normalised) * (p.getNumSteps() - 1));
    return normalised;
}

float Plugin::fromClapValue (const juce::AudioProcessorParameter& p, double value) const
{
    if (! std::isfinite (value))
        return p.getValue();
    // The inverse of toClapValue: with 5 steps, 2 gives 2 / 4 = 0.5, 2.4 rounds to the same, and 9
    // is held at 1. The step test also keeps the divisor above 0.
    if (p.isDiscrete() && p.getNumSteps() > 1)
        return float (juce::jlimit (0.0, 1.0, std::round (value) / (p.getNumSteps() - 1)));
    return float (juce::jlimit (0.0, 1.0, value));
}

bool Plugin::paramInfo (std::uint32_t index, clap_param_info_t& info) const
{
    if (index >= parameters.size())
        return false;
    const auto& p = *parameters[index];
    info = {};
    info.id = parameterIds[index];
    info.flags = clapabi::param::isAutomatable;
    if (p.isDiscrete() && p.getNumSteps() > 1)
        info.flags |= clapabi::param::isStepped;
    // A list of named choices: hosts show the names, not a number.
    if (info.flags & clapabi::param::isStepped && p.getAllValueStrings().size() == p.getNumSteps())
        info.flags |= clapabi::param::isEnum;
    if (isModulatable ((int) index))
        info.flags |= clapabi::param::isModulatable;
    copyString (info.name, sizeof (info.name), p.getName ((int) sizeof (info.name) - 1));
    info.min_value = 0.0;
    info.max_value = toClapValue (p, 1.0f);
    info.default_value = toClapValue (p, p.getDefaultValue());
    return true;
}

bool Plugin::paramValue (clap_id id, double& value) const
{
    if (const auto* p = parameterFor (id))
    {
        value = toClapValue (*p, p->getValue());
        return true;
    }
    return false;
}

bool Plugin::valueToText (clap_id id, double value, char* out, std::uint32_t capacity) const
{
    const auto* p = parameterFor (id);
    // Zero capacity leaves no room even for the terminator and would pass a length of -1 to
    // getText.
    if (p == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;
    auto text = p->getText (fromClapValue (*p, value), (int) capacity - 1);
    if (p->getLabel().isNotEmpty())
        text << " " << p->getLabel();
    copyString (out, capacity, text);
    return true;
}

namespace
{
// The whole text as one finite number, or nothing.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (utf8.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod (utf8.c_str(), &end);
    // strtod stops at the first character it cannot use, so 12abc ends early and is refused. It
    // also reads inf and nan, which the finite test turns away.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

// A choice by its name (any case) or its index, as a normalised value.
std::optional<float> parseChoice (const juce::AudioProcessorParameter& p, const juce::String& text)
{
    const auto names = p.getAllValueStrings();
    const int count = names.size();
    int index = -1;
    // Names go before indices: if a choice is called 2, the text 2 picks it, not the third entry.
    // The first of equal names wins.
    for (int i = 0; i < count && index < 0; ++i)
        if (names[i].equalsIgnoreCase (text))
            index = i;
    // The whole-number test refuses 1.5, and the upper bound is exclusive: 4 choices take 0 to 3.
    if (index < 0)
        if (const auto number = parseNumber (text); number && *number == std::floor (*number) && *number >= 0.0 && *number < count)
            index = (int) *number;
    if (index < 0)
        return std::nullopt;
    return count > 1 ? float (index) / float (count - 1) : 0.0f;
}

// A number within the parameter's range, as a normalised value.
std::optional<float> parseInRange (const juce::AudioProcessorParameter& p, const juce::String& text)
{
    const auto number = parseNumber (text);
    if (! number)
        return std::nullopt;
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&p))
    {
        const auto& range = ranged->getNormalisableRange();
        // The slack admits text rounded just past an end: a range of 0 to 100 allows 0.0001
        // outside, and jlimit then pulls the number back in, as convertTo0to1 expects a value
        // within the range.
        const double slack = 1.0e-6 * std::abs (double (range.end) - double (range.start));
        if (*number < range.start - slack || *number > range.end + slack)
            return std::nullopt;
        return range.convertTo0to1 (juce::jlimit (range.start, range.end, (float) *number));
    }
    return p.getValueForText (text);
}
} // namespace

// Text that is not a value of the parameter is refused: a number in its range
// (its unit optional) or, for a list of choices, one of their names or indices.
bool Plugin::textToValue (clap_id id, const char* text, double& value) const
{
    // The framework's UTF-8 reader runs past the end of malformed text: check it first.
    constexpr int maxTextBytes = 256;
    const auto* p = parameterFor (id);
    if (p == nullptr || text == nullptr)
        return false;
    // Looking one byte past the limit tells a text of 256 bytes, which passes, from a longer one,
    // without scanning an unterminated string further.
    const auto length = ::strnlen (text, maxTextBytes + 1);
    if (length > maxTextBytes || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return false;
    auto s = juce::String::fromUTF8 (text, (int) length).trim();
    // With the label dB, "3 dB" and "3dB" both become 3; left in place, the unit would make
    // parseNumber refuse the text.
    if (p->getLabel().isNotEmpty() && s.endsWithIgnoreCase (p->getLabel()))
        s = s.dropLastCharacters (p->getLabel().length()).trim();

    // Continuous parameters and discrete ones without names are read as numbers in the parameter's
    // own units: -6 in a linear range of -60 to 0 becomes 0.9.
    const bool isChoice = p->isDiscrete() && ! p->getAllValueStrings().isEmpty();
    const auto normalised = isChoice ? parseChoice (*p, s) : parseInRange (*p, s);
    if (! normalised)
        return false;
    value = toClapValue (*p, *normalised);
    return true;
}

void Plugin::applyEvents (const clap_input_events_t* in)
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;
    const juce::ScopedValueSetter<bool> guard (applyingHostValues, true);
    const std::uint32_t count = in->size (in);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const auto* header = in->get (in, i))
            applyEvent (*header);
}

// A value sets the parameter; a modulation moves its sound around the value
// until the next one, a reset or deactivation.
void Plugin::applyEvent (const clap_event_header_t& header)
{
    if (header.space_id != clapabi::coreEventSpace)
        return;
    // The size is checked before the cast, so no field beyond the end of a shorter event is read.
    if (header.type == clapabi::event::paramValue && header.size >= sizeof (clap_event_param_value_t))
    {
        const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
        if (auto* p = parameterFor (event.param_id))
        {
            const float v = fromClapValue (*p, event.value);
            // setValue tells no listener by itself; the message that follows lets the editor show
            // the new value, and applyingHostValues stops it from coming back as an editor change.
            p->setValue (v);
            p->sendValueChangedMessageToListeners (v);
        }
    }
    else if (header.type == clapabi::event::paramMod && header.size >= sizeof (clap_event_param_mod_t))
    {
        const auto& event = reinterpret_cast<const clap_event_param_mod_t&> (header);
        const auto found = indexById.find (event.param_id);
        // The amount is an offset, so both signs are allowed. setValue is not called here: the
        // amount does not replace the parameter's value.
        if (found != indexById.end() && isModulatable (found->second))
            product().setModulation (*processor, found->second, (float) juce::jlimit (-1.0, 1.0, event.amount));
    }
}

bool Plugin::isModulatable (int index) const
{
    const auto& info = product();
    // Both hooks must be present, which lets callers use setModulation without testing it again.
    return info.isModulatable != nullptr && info.setModulation != nullptr && info.isModulatable (index);
}

void Plugin::clearModulation()
{
    for (int i = 0; i < (int) parameters.size(); ++i)
        if (isModulatable (i))
            product().setModulation (*processor, i, 0.0f);
}

// The product's page: its parameters by ID, unused slots left invalid.
bool Plugin::remoteControlsPage (std::uint32_t index, clap_remote_controls_page_t& page) const
{
    const auto& info = product();
    if (index != 0 || info.remoteControls == nullptr || ! requireMainThread ("remote controls get"))
        return false;
    page = {};
    const char* name = info.remoteControlsPage != nullptr ? info.remoteControlsPage : info.name;
    copyString (page.section_name, sizeof (page.section_name), name);
    copyString (page.page_name, sizeof (page.page_name), name);
    page.page_id = 0;
    std::uint32_t slot = 0;
    // The list ends at a null pointer. An ID that matches no parameter is skipped without using a
    // slot, so later ones move up.
    for (auto* id = info.remoteControls; *id != nullptr && slot < clapabi::remoteControlsCount; ++id)
        if (const auto found = indexById.find (parameterIdFor (*id)); found != indexById.end())
            page.param_ids[slot++] = found->first;
    for (; slot < clapabi::remoteControlsCount; ++slot)
        page.param_ids[slot] = clapabi::invalidId;
    page.is_for_preset = false;
    return true;
}

// Host indications are the host's view of a parameter, never saved.
void Plugin::indicate (clap_id id, const std::function<void (ProductInfo::Indication&)>& change)
{
    const auto found = indexById.find (id);
    if (found == indexById.end() || product().setIndication == nullptr || ! requireMainThread ("param indication"))
        return;
    // Mapping and automation share one stored record: the callback changes its own half and the
    // product gets the whole.
    auto& indication = indications[(size_t) found->second];
    change (indication);
    product().setIndication (*processor, found->second, indication);
}

void Plugin::noteEditorChange (int index, std::uint16_t type, double value)
{
    if (applyingHostValues || index < 0 || index >= (int) parameters.size() || editorChanges == nullptr)
        return;
    auto& c = editorChanges[(size_t) index];
    if (type == clapabi::event::paramValue)
    {
        // The value is written before the serial's release, so a reader that sees the new serial
        // sees this value or a newer one.
        c.value.store (value, std::memory_order_relaxed);
        c.valueSerial.fetch_add (1, std::memory_order_release);
    }
    else
    {
        (type == clapabi::event::paramGestureBegin ? c.begins : c.ends).fetch_add (1, std::memory_order_release);
    }

    // Nothing will call process soon: ask the host to flush instead.
    if (! processing && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void Plugin::sendQueuedEvents (const clap_output_events_t* out)
{
    if (out == nullptr || out->try_push == nullptr || editorChanges == nullptr)
        return;
    for (int i = 0; i < (int) parameters.size(); ++i)
        sendEditorChanges (i, *out);
}

void Plugin::sendEditorChanges (int index, const clap_output_events_t& out)
{
    auto& c = editorChanges[(size_t) index];
    const clap_id id = parameterIds[(size_t) index];
    // Gesture counts first: every value written before a gesture event we see is then visible too.
    const std::uint32_t ends = c.ends.load (std::memory_order_acquire);
    // Read after ends: since a gesture's begin is counted before its end, an end seen here has its
    // begin counted as well.
    const std::uint32_t begins = c.begins.load (std::memory_order_acquire);

    const auto sendValueIfChanged = [&] {
        const std::uint32_t serial = c.valueSerial.load (std::memory_order_acquire);
        // Several changes between two calls collapse into one event with the latest value.
        if (serial == c.sentSerial)
            return;
        // The serial was taken before the value is read: a value written in between brings a newer
        // serial, so it is at worst sent twice, not lost.
        c.sentSerial = serial;
        clap_event_param_value_t v {};
        v.header = { sizeof (v), 0, clapabi::coreEventSpace, clapabi::event::paramValue, 0 };
        v.param_id = id;
        v.note_id = v.port_index = v.channel = v.key = -1;
        v.value = c.value.load (std::memory_order_relaxed);
        out.try_push (&out, &v.header);
    };
    const auto sendGesture = [&] (std::uint16_t type) {
        clap_event_param_gesture_t g {};
        g.header = { sizeof (g), 0, clapabi::coreEventSpace, type, 0 };
        g.param_id = id;
        out.try_push (&out, &g.header);
    };
    const auto endOpenGesture = [&] {
        // Nothing to do when the counted ends are all sent or no sent begin is still open.
        if (c.sentEnds == ends || c.sentEnds == c.sentBegins)
            return false;
        // The value goes before the end, so that it falls inside the gesture it belongs to.
        sendValueIfChanged();
        sendGesture (clapabi::event::paramGestureEnd);
        ++c.sentEnds;
        return true;
    };

    // Closes a gesture begun in an earlier call before new ones open.
    endOpenGesture();
    // With 2 begins and 1 end counted, none sent yet and a changed value, the order is begin,
    // value, end, begin. The second gesture stays open for a later call.
    while (c.sentBegins != begins)
    {
        sendGesture (clapabi::event::paramGestureBegin);
        ++c.sentBegins;
        endOpenGesture();
    }
    sendValueIfChanged();
}

void Plugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    if (index >= 0 && index < (int) parameters.size())
        noteEditorChange (index, clapabi::event::paramValue, toClapValue (*parameters[(size_t) index], value));
}

void Plugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    noteEditorChange (index, clapabi::event::paramGestureBegin, 0.0);
}

void Plugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    noteEditorChange (index, clapabi::event::paramGestureEnd, 0.0);
}

// Comparing with reportedLatency keeps a notice without a real change from causing a restart.
// mark_dirty is a main-thread call in CLAP, so a notice from another thread does not reach it.
void Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // A latency that changes outside activation needs the host to restart us.
    if (details.latencyChanged && active && ! activating && processor->getLatencySamples() != reportedLatency
        && host->request_restart != nullptr)
        host->request_restart (host);
    // A setting that is not a parameter changed (from the editor): the
    // project holding it has changed too.
    if (details.nonParameterStateChanged && hostState != nullptr && hostState->mark_dirty != nullptr && isMainThread())
        hostState->mark_dirty (host);
}
} // namespace clapjuce
