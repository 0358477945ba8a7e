/*
 * Checks the table of makeup gains in dB that a stage holds for each circuit once it is prepared.
 * Raw measurements are turned into entries relative to drive 0, shifted by the circuit's offset
 * and limited. The tests compare tables from the fast routes, cold and remembered, with the
 * reference computation bit for bit, so a shortcut may not change even the rounding.
 */
#include "stages/Calibration.h"
#include "stages/StageProbe.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zr;

namespace
{
using Table = float[Stage::makeupTableSize];

// Stricter than comparing floats: 0.0 and -0.0 count as different.
bool bitIdentical (const Table& a, const Table& b) { return std::memcmp (a, b, sizeof (Table)) == 0; }
} // namespace

TEST (Calibration, EntryZeroIsTheOffsetAndTheTableFallsWithDrive)
{
    for (int type = 0; type < numCircuits; ++type)
    {
        Stage stage;
        stage.prepare (type, 48000.0, 512, 2);
        EXPECT_EQ (probe (stage).makeupTableDb[0], circuitAt (type).voicing.makeupOffsetDb) << type;
        // Driving harder makes each circuit louder, so the makeup at full drive is a cut.
        EXPECT_LT (probe (stage).makeupTableDb[47], probe (stage).makeupTableDb[0]) << type;
        for (float entry : probe (stage).makeupTableDb)
            EXPECT_TRUE (entry >= -36.0f && entry <= 36.0f);
    }
}

TEST (Calibration, ShortcutsLeaveTheTableBitIdentical)
{
    const struct
    {
        int type;
        double rate;
        int block, channels;
    } cases[] = { { 0, 48000.0, 512, 2 }, { 1, 44100.0, 64, 2 }, { 2, 96000.0, 100, 2 }, { 2, 22050.0, 512, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " rate " << c.rate << " block " << c.block);
        Table reference;
        calibration::computeReferenceTable (c.type, c.rate, c.block, c.channels, reference);

        // Measured on channel 0 alone, from cold.
        calibration::clearCache();
        // The cache was cleared after the reference run, so this stage cannot pick up anything
        // that run may have left there.
        Stage cold;
        cold.prepare (c.type, c.rate, c.block, c.channels);
        EXPECT_TRUE (bitIdentical (probe (cold).makeupTableDb, reference));

        // Remembered from the first preparation.
        Stage warm;
        warm.prepare (c.type, c.rate, c.block, c.channels);
        EXPECT_TRUE (bitIdentical (probe (warm).makeupTableDb, reference));
    }
}

TEST (Calibration, SilentOutputGivesTheOffsetNotAHugeGain)
{
    EXPECT_EQ (calibration::rawEntryDb (0.0, 0.1), 0.0f);
    EXPECT_EQ (calibration::rawEntryDb (1e-9, 0.1), 0.0f);
    // Twice the reference level gives 20 * log10 (0.1 / 0.2), a cut of about 6 dB.
    EXPECT_FLOAT_EQ (calibration::rawEntryDb (0.2, 0.1), -6.0206f);
    EXPECT_EQ (calibration::rawEntryDb (1e-8, 1e3), 100.0f); // at most 100 dB down

    Table raw {}, table;
    raw[0] = -3.0f;  // drive 0 measured 3 dB louder than the reference
    raw[5] = 0.0f;   // a silent drive
    raw[9] = -50.0f; // far louder: limited
    raw[12] = 80.0f; // far quieter: limited
    // Each entry becomes raw minus raw[0] plus the offset, then is limited to 36 dB either way.
    // Entry 5 gives 0 + 3 + 0.7 = 3.7, entry 9 would be -46.3 and entry 12 would be 83.7.
    calibration::normaliseTable (raw, 0.7f, table);
    EXPECT_EQ (table[0], 0.7f);
    EXPECT_FLOAT_EQ (table[5], 3.7f);
    EXPECT_EQ (table[9], -36.0f);
    EXPECT_EQ (table[12], 36.0f);
}

TEST (Calibration, SameSettingsGiveTheSameTable)
{
    Table first, second;
    calibration::computeReferenceTable (0, 44100.0, 333, 2, first);
    calibration::computeReferenceTable (0, 44100.0, 333, 2, second);
    EXPECT_TRUE (bitIdentical (first, second));
}
