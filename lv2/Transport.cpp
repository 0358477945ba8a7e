/*
 * Turns the time positions a host sends as LV2 atoms into a JUCE play head. The constructor maps
 * the URIs to ids once, so read can compare plain integers; read walks a block's events and passes
 * position objects to takePosition, which stores frame and speed. advance moves the stored frame
 * on as samples are played, and getPosition reports it. read has to come before the block's
 * advance calls, because takePosition works back to the frame at the block's start.
 */
#include "Transport.h"

#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>

namespace lv2juce
{
namespace
{
// Atoms in a sequence or an object follow each other at 8-byte steps.
constexpr std::uint32_t padded (std::uint32_t size) { return (size + 7u) & ~7u; }
} // namespace

Transport::Transport (const LV2_URID_Map& map)
{
    const auto id = [&map] (const char* uri) { return map.map (map.handle, uri); };
    // Ids is filled by position, so this order has to match the order of its members.
    ids = { id (LV2_ATOM__Sequence), id (LV2_ATOM__Object), id (LV2_ATOM__Blank), id (LV2_TIME__Position),
            id (LV2_TIME__frame),   id (LV2_TIME__speed),  id (LV2_ATOM__Long),  id (LV2_ATOM__Int),
            id (LV2_ATOM__Float),   id (LV2_ATOM__Double) };
}

void Transport::read (const LV2_Atom_Sequence* events) noexcept
{
    // An empty sequence still holds its 8-byte body header, so it passes here and the loop runs
    // zero times.
    if (events == nullptr || events->atom.type != ids.sequence || events->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;
    const auto* body = reinterpret_cast<const std::uint8_t*> (&events->body);
    const std::uint32_t size = events->atom.size;
    for (std::uint32_t at = sizeof (LV2_Atom_Sequence_Body); at + sizeof (LV2_Atom_Event) <= size;)
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body + at);
        // The loop condition keeps this subtraction from wrapping below zero.
        if (event->body.size > size - at - sizeof (LV2_Atom_Event))
            return; // runs past the sequence: the rest is not read
        const auto type = event->body.type;
        if ((type == ids.object || type == ids.blank) && event->body.size >= sizeof (LV2_Atom_Object_Body))
        {
            const auto& object = reinterpret_cast<const LV2_Atom_Object&> (event->body);
            if (object.body.otype == ids.position)
                takePosition (object, event->time.frames);
        }
        // An event is a 16-byte header plus its body: with a 20-byte body, 36 rounds up to 40.
        at += padded ((std::uint32_t) sizeof (LV2_Atom_Event) + event->body.size);
    }
}

// A position that arrives later in the block tells where the transport is at
// that sample; the block started that many samples before it.
void Transport::takePosition (const LV2_Atom_Object& position, juce::int64 eventFrame) noexcept
{
    // Properties may come in any order, so both are collected first: the frame's sum below needs
    // the new speed.
    const LV2_Atom *frameAtom = nullptr, *speedAtom = nullptr;
    const auto* properties = reinterpret_cast<const std::uint8_t*> (&position.body);
    const std::uint32_t size = position.atom.size;
    for (std::uint32_t at = sizeof (LV2_Atom_Object_Body); at + sizeof (LV2_Atom_Property_Body) <= size;)
    {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (properties + at);
        if (property->value.size > size - at - sizeof (LV2_Atom_Property_Body))
            break;
        if (property->key == ids.frame)
            frameAtom = &property->value;
        else if (property->key == ids.speed)
            speedAtom = &property->value;
        at += padded ((std::uint32_t) sizeof (LV2_Atom_Property_Body) + property->value.size);
    }
    double value = 0.0;
    if (number (speedAtom, value))
        speed = value;
    // The upper bound lies under 2^63, about 9.22e18, so the cast cannot overflow. A rejected
    // frame leaves the old one in place, though a new speed has been taken by then.
    if (number (frameAtom, value) && value >= 0.0 && value < 9.0e18)
    {
        // Frame 48000 at event frame 128 gives 47872 while rolling and 48000 when stopped.
        frame = (juce::int64) value - (speed != 0.0 ? std::max<juce::int64> (eventFrame, 0) : 0);
        known = true;
    }
}

bool Transport::number (const LV2_Atom* atom, double& value) const noexcept
{
    if (atom == nullptr)
        return false;
    if (atom->type == ids.longType && atom->size >= sizeof (std::int64_t))
        value = (double) reinterpret_cast<const LV2_Atom_Long*> (atom)->body;
    else if (atom->type == ids.intType && atom->size >= sizeof (std::int32_t))
        value = reinterpret_cast<const LV2_Atom_Int*> (atom)->body;
    else if (atom->type == ids.floatType && atom->size >= sizeof (float))
        value = reinterpret_cast<const LV2_Atom_Float*> (atom)->body;
    else if (atom->type == ids.doubleType && atom->size >= sizeof (double))
        value = reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
    else
        return false;
    // NaN and infinity fail here after value has been overwritten, so callers use value on true
    // alone.
    return std::isfinite (value);
}

void Transport::advance (int numSamples) noexcept
{
    constexpr double fastest = 1000.0; // beyond any host's varispeed; keeps the sum in range
    // Half speed over 256 samples adds 128; a negative speed runs backwards.
    if (known && speed != 0.0)
        frame += (juce::int64) std::llround (std::clamp (speed, -fastest, fastest) * numSamples);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
{
    if (! known)
        return {};
    PositionInfo info;
    info.setTimeInSamples (frame);
    // Reverse counts as playing too, and a stopped transport still reports its time.
    info.setIsPlaying (speed != 0.0);
    return info;
}
} // namespace lv2juce
