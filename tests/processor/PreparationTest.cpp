#include "processor/ProcessorProbe.h"
#include "stages/Calibration.h"
#include "stages/StageProbe.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zr;

// The processor prepares its stages in parallel, and from a table remembered
// across instances; each must equal the table measured the plain way.
TEST (Calibration, ParallelPreparationMatchesThePlainComputation)
{
    calibration::clearCache();
    BrandleProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    BrandleProcessorProbe probe (processor);

    for (int type = 0; type < numCircuits; ++type)
    {
        float reference[Stage::makeupTableSize];
        calibration::computeReferenceTable (type, 48000.0, 256, 2, reference);
        EXPECT_EQ (std::memcmp (StageProbe (probe.stage (type)).makeupTableDb, reference, sizeof (reference)), 0) << type;
    }
}
