#include "Calibration.h"
#include "KWeighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace zr
{
namespace
{
constexpr int testLength = 6144;
constexpr int settleLength = 2048;                 // not measured: filters and memories settle
constexpr int windowLength = testLength - settleLength;
constexpr float testLevel = 0.1259f;               // -18 dBFS RMS
constexpr double silence = 1.0e-9;
constexpr float tableLimitDb = 36.0f;

using Table = std::array<float, Stage::makeupTableSize>;

// Three-pole approximation of pink noise at -18 dBFS RMS over the window.
void fillTestSignal (juce::AudioBuffer<float>& buffer)
{
    juce::Random random (908449);
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
    float* x = buffer.getWritePointer (0);
    for (int i = 0; i < testLength; ++i)
    {
        const float w = 2.0f * random.nextFloat() - 1.0f;
        p0 = 0.99765f * p0 + 0.0990460f * w;
        p1 = 0.963f * p1 + 0.2965164f * w;
        p2 = 0.57f * p2 + 1.0526913f * w;
        x[i] = p0 + p1 + p2 + 0.1848f * w;
    }

    double sum = 0.0;
    for (int i = settleLength; i < testLength; ++i)
        sum += double (x[i]) * double (x[i]);
    const double rms = std::sqrt (sum / windowLength);
    if (rms > silence)
        juce::FloatVectorOperations::multiply (x, float (testLevel / rms), testLength);

    for (int c = 1; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, testLength);
}

// K-weighted RMS of channel 0's measurement window, from a zero filter state,
// weighted at the host rate.
double weightedRms (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto k = kweighting::designAt (sampleRate);
    float state[4] {};
    const float* x = buffer.getReadPointer (0);
    double sum = 0.0;
    for (int i = settleLength; i < testLength; ++i)
    {
        const float z = kweighting::process (k.shelf, k.highPass, x[i], state);
        sum += double (z) * double (z);
    }
    return std::sqrt (sum / windowLength);
}

// The table depends only on these, so it is remembered for the whole process.
using CacheKey = std::tuple<int, double, int, int>;

std::mutex& cacheLock()
{
    static std::mutex lock;
    return lock;
}

std::map<CacheKey, Table>& cache()
{
    static std::map<CacheKey, Table> tables;
    return tables;
}
} // namespace

struct Calibrator
{
    static void measureMakeupTable (Stage& stage, int channelsRun, float (&table)[Stage::makeupTableSize]);
};

// Runs the stage over the test signal at the 48 drives. The test signal is
// the same on every channel and only channel 0 is measured; the moving filters
// follow the loudest channel, so `channelsRun` says how many channels they see.
void Calibrator::measureMakeupTable (Stage& stage, int channelsRun, float (&table)[Stage::makeupTableSize])
{
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> test (channelsRun, testLength);
    juce::AudioBuffer<float> work (channelsRun, testLength);
    fillTestSignal (test);
    const double refK = std::max (weightedRms (test, stage.sampleRate), silence);

    float raw[Stage::makeupTableSize];
    for (int i = 0; i < Stage::makeupTableSize; ++i)
    {
        work.makeCopyOf (test, true);
        stage.reset();
        stage.process (work, float (i) / float (Stage::makeupTableSize - 1), false);
        raw[i] = calibration::rawEntryDb (weightedRms (work, stage.sampleRate), refK);
    }
    calibration::normaliseTable (raw, stage.voicing.makeupOffsetDb, table);
    stage.reset();
}

// Measured at 2x, where the stage is prepared: the circuit's loudness over
// the drive is the same at every factor (the tests hold the tables of the
// others to it), so one table serves them all and changing the factor costs
// no measurement.
void Stage::calibrate()
{
    const CacheKey key { int (circuitRow - circuits), sampleRate, numChannels, maxBlockSize };
    {
        std::lock_guard<std::mutex> guard (cacheLock());
        const auto found = cache().find (key);
        if (found != cache().end())
        {
            std::copy (found->second.begin(), found->second.end(), makeupTableDb);
            reset();
            return;
        }
    }

    Calibrator::measureMakeupTable (*this, 1, makeupTableDb);

    std::lock_guard<std::mutex> guard (cacheLock());
    Table table;
    std::copy (std::begin (makeupTableDb), std::end (makeupTableDb), table.begin());
    cache().emplace (key, table);
}

namespace calibration
{
float rawEntryDb (double outK, double refK) noexcept
{
    return outK > silence ? -std::max (float (20.0 * std::log10 (outK / refK)), -100.0f) : 0.0f;
}

void normaliseTable (const float (&raw)[Stage::makeupTableSize], float offsetDb,
                     float (&table)[Stage::makeupTableSize]) noexcept
{
    // Relative to drive 0 first, so entry 0 is the offset exactly.
    const float reference = raw[0];
    for (int i = 0; i < Stage::makeupTableSize; ++i)
        table[i] = std::clamp (raw[i] - reference + offsetDb, -tableLimitDb, tableLimitDb);
}

void computeReferenceTable (int circuitIndex, double sampleRate, int maxBlockSize, int numChannels,
                            float (&table)[Stage::makeupTableSize], int factor)
{
    // A stage prepared up to the calibration step, then measured on every channel.
    Stage stage;
    stage.prepare (circuitIndex, sampleRate, maxBlockSize, numChannels);
    stage.setOversampling (factor);
    Calibrator::measureMakeupTable (stage, stage.channelCount(), table);
}

void clearCache()
{
    std::lock_guard<std::mutex> guard (cacheLock());
    cache().clear();
}
} // namespace calibration
} // namespace zr
