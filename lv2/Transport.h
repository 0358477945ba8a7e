#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace lv2juce
{
// The host's transport as LV2 hosts tell it: a time:Position object on the
// plug-in's atom input whenever it starts, stops or moves (its frame and
// speed). Between two of them the position runs on by the samples played
// while the speed is not zero. Until the first one it reports nothing, as a
// host without a transport.
class Transport : public juce::AudioPlayHead
{
public:
    explicit Transport (const LV2_URID_Map& map);

    // The block's events, before its first sample is played.
    void read (const LV2_Atom_Sequence* events) noexcept;
    // Samples played since (the host's block may be played in pieces).
    void advance (int numSamples) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    void takePosition (const LV2_Atom_Object& position, juce::int64 eventFrame) noexcept;
    bool number (const LV2_Atom* atom, double& value) const noexcept;

    struct Ids
    {
        LV2_URID sequence, object, blank, position, frame, speed, longType, intType, floatType, doubleType;
    } ids;
    bool known = false;
    juce::int64 frame = 0; // the timeline position of the next sample played
    double speed = 0.0;
};
} // namespace lv2juce
