#pragma once

#include "Stage.h"

namespace zr::calibration
{
// The makeup table of a circuit computed the plain way: every channel run,
// nothing remembered, at an oversampling factor. The reference that the
// shortcuts of calibrate() match (at 2x, the factor it measures at).
void computeReferenceTable (int circuitIndex, double sampleRate, int maxBlockSize, int numChannels,
                            float (&table)[Stage::makeupTableSize], int factor = Oversampler::defaultFactor);

// The raw entry of one drive: minus its weighted level relative to the
// reference in dB, at most 100 dB down; a silent output (no level to
// compare) counts as 0 dB rather than as a huge gain.
float rawEntryDb (double outK, double refK) noexcept;

// Makes the raw entries relative to drive 0, adds the circuit's offset and
// limits every entry to +-36 dB.
void normaliseTable (const float (&raw)[Stage::makeupTableSize], float offsetDb,
                     float (&table)[Stage::makeupTableSize]) noexcept;

// Forgets the tables remembered across the process (for measuring cold starts).
void clearCache();
} // namespace zr::calibration
