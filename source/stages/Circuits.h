#pragma once

#include "ShaperType.h"
#include "Voicing.h"

#include <iterator>

namespace zr
{
// The circuits, one row each, in page order. A new circuit is a new row here
// (plus its art): the processor, the editor and the tools loop over this table.
struct Circuit
{
    const char* name;        // shown in the editor, and the suffix of its art
    const char* key;         // what command lines take
    const char* description; // one sentence for screen readers
    ShaperType shaper;       // the curve both of its passes run
    Voicing voicing;         // its constants; the thermal, blocking and slew columns give its memory
};

// clang-format off
inline constexpr Circuit circuits[] = {
    { "Rare", "rare", "Rare: the soft, compressive circuit. It warms up as you play and cools off after.",
      ShaperType::Soft,
//      trim   driveDb taper bias  envHz interHP inHP  inSw   outHP  outSw  lowPass   lowSweep   presHz    presDb presQ midHz    midQ  midDb noiseLo noiseHi noiseLP  thermal block slew   offset
      { 0.055f, 30.8f, 1.8f,  0.45f, 2.5f, 22.0f, 14.0f, 25.0f, 16.0f, 30.0f, 20000.0f, -11000.0f,     0.0f, 0.0f, 1.0f,    0.0f, 1.0f, 0.0f, -96.0f, -78.0f, 3000.0f, 1.0f, 0.0f, 0.0f,  0.0f } },
    { "Medium", "medium", "Medium: the valve. It has a turn partway up the knob, and a hard hit makes it gulp.",
      ShaperType::Medium,
      { 0.859f, 19.5f, 1.15f, 0.55f, 5.0f,  0.0f, 16.0f, 20.0f, 18.0f, 55.0f, 20000.0f,  -4500.0f, 14000.0f, 1.5f, 0.8f, 2200.0f, 0.7f, 2.0f, -94.0f, -76.0f, 6000.0f, 0.0f, 0.9f, 0.0f,  0.0f } },
    { "Well", "well", "Well: the wall. It hits it early, and past it only gets dirtier.",
      ShaperType::Hard,
      { 2.083f, 40.0f, 0.55f, 0.35f, 4.0f,  0.0f, 20.0f, 30.0f, 22.0f, 50.0f, 19000.0f,  -8000.0f,     0.0f, 0.0f, 1.0f, 2000.0f, 0.6f, 3.0f, -92.0f, -74.0f, 9000.0f, 0.0f, 0.0f, 0.22f, 0.7f } },
};
// clang-format on
inline constexpr int numCircuits = int (std::size (circuits));

// The circuit of an index; an index outside the table gives the last one.
constexpr const Circuit& circuitAt (int index) noexcept
{
    return index >= 0 && index < numCircuits ? circuits[index] : circuits[numCircuits - 1];
}
} // namespace zr
