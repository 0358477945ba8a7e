#pragma once

namespace zr
{
// The constants of one circuit. A feature whose number is zero is not run.
struct Voicing
{
    float inputTrim = 0, driveDb = 0, driveTaper = 0, biasDepth = 0, envelopeHz = 0;
    float interStageHighPassHz = 0;
    float inputHighPassHz = 0, inputHighPassSweepHz = 0;
    float outputHighPassHz = 0, outputHighPassSweepHz = 0;
    float lowPassHz = 0, lowPassSweepHz = 0;
    float presenceHz = 0, presenceDb = 0, presenceQ = 0;
    float midHz = 0, midQ = 0, midSweepDb = 0;
    float noiseFloorDb = 0, noiseTopDb = 0, noiseLowPassHz = 0;
    float thermalDepth = 0, blocking = 0, slew = 0, makeupOffsetDb = 0;
};
} // namespace zr
