// The editor's clock: the frame rate while something moves, a slow watch at
// rest, and back within one screen refresh when the quick check or an event
// says so.
#include "kv/FramePacer.h"

#include <gtest/gtest.h>

namespace
{
struct Pacer : ::testing::Test
{
    juce::Component owner;
    int frames = 0;
    bool moving = false, news = false;
    kv::FramePacer pacer { owner, 60, [this] { ++frames; return moving; }, [this] { return news; } };
    double now = 1000.0;

    // Frames run in `seconds` of 100 Hz screen refreshes (what Xvfb ticks).
    int framesIn (double seconds)
    {
        const int before = frames;
        for (double end = now + 1000.0 * seconds; now < end;)
        {
            now += 10.0;
            pacer.refresh (now);
        }
        return frames - before;
    }
};
} // namespace

TEST_F (Pacer, RunsAtTheFrameRateWhileMovingAndWatchesSlowlyAtRest)
{
    EXPECT_EQ (framesIn (1.0), 0) << "nothing before start";
    pacer.start();
    moving = true;
    EXPECT_NEAR (framesIn (1.0), 50, 1) << "every other 100 Hz refresh: no faster than 60 Hz";
    EXPECT_FALSE (pacer.isResting());

    moving = false;
    framesIn (1.0);
    EXPECT_TRUE (pacer.isResting());
    EXPECT_LE (framesIn (1.0), kv::FramePacer::watchHz + 1);

    pacer.wake(); // the pointer moved over the editor
    EXPECT_FALSE (pacer.isResting());
    EXPECT_GE (framesIn (0.2), 9);

    framesIn (1.0);
    ASSERT_TRUE (pacer.isResting());
    news = true; // sound arrived: the very next refresh runs a frame
    const int before = frames;
    now += 10.0;
    pacer.refresh (now);
    EXPECT_EQ (frames, before + 1);

    pacer.stop();
    EXPECT_EQ (framesIn (1.0), 0);
}
