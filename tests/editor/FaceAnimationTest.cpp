/*
 * Drives the animated face frame by frame and checks its levels, hits, particles, gaze and
 * repaints against computed values. The Face fixture puts its own fields behind the editor's
 * clock, mouse and visibility hooks, so a test decides how much time passes and what sound
 * arrives. Its frame() publishes a block if asked, moves the clock, then ticks the editor, and the
 * probe reads the result. The shape and wobble tests call static functions and need no editor.
 */
#include "EditorProbe.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A face on the compiled-in art with a clock and a mouse the test moves.
struct Face : ::testing::Test
{
    // Declared before the editor, so it is destroyed after the editor that was built on it.
    BrandleProcessor processor;
    std::unique_ptr<BrandleEditor> editor;
    double nowMs = 10000.0;
    juce::Point<float> mouse;
    bool shows = false;

    void SetUp() override
    {
        editor = std::make_unique<BrandleEditor> (processor);
        ASSERT_TRUE (editor->hasFace());
        // The hooks read the fixture's fields when called, so a change to nowMs, mouse or shows
        // counts from the next tick.
        editor->clock = [this] { return nowMs; };
        editor->mousePosition = [this] { return mouse; };
        editor->showing = [this] { return shows; };
    }

    // Takes the value in the parameter's own units and converts it: page 2 of 0 to 2 reaches the
    // host call as 1.0. The id must name an existing parameter.
    void setParam (const char* id, float plain)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // One 60 Hz frame; `block` publishes a new audio block first, at the given peak.
    void frame (bool block, float peak = 0.0f, double stepMs = 1000.0 / 60.0)
    {
        // Without a block the counter stands still and the old peak stays in place, which is how a
        // test makes a stale tick.
        if (block)
        {
            processor.outputPeak = peak;
            ++processor.blockCount;
        }
        nowMs += stepMs;
        editor->tick();
    }

    BrandleEditorProbe probe() { return BrandleEditorProbe (*editor); }
};
} // namespace

TEST_F (Face, FrameTimeFirstTickAndGaps)
{
    auto pr = probe();
    frame (true, 1.0f);
    EXPECT_FLOAT_EQ (pr.field ("animTime"), 1.0f / 60.0f); // the first tick counts one frame
    frame (true, 1.0f, 5000.0);
    EXPECT_FLOAT_EQ (pr.field ("animTime"), 1.0f / 60.0f + 0.1f); // a long gap counts at most 0.1 s
}

TEST_F (Face, SilenceComesToRestExactly)
{
    setParam ("drive", 50.0f);
    auto pr = probe();
    for (int i = 0; i < 30; ++i)
        frame (true, 0.5f);
    ASSERT_GT (pr.field ("slowLevel"), 0.0f);
    // Six stale ticks still count as sound; the seventh is silent.
    for (int i = 0; i < 6; ++i)
        frame (false);
    EXPECT_GT (pr.field ("slowLevel"), 0.5f);
    // 200 frames are about 3.3 s. The checks below ask for exact equality, so a decay that merely
    // nears its target would fail.
    for (int i = 0; i < 200; ++i)
        frame (false);
    EXPECT_EQ (pr.field ("slowLevel"), 0.0f);
    EXPECT_EQ (pr.field ("fastLevel"), 0.0f);
    EXPECT_EQ (pr.field ("glow"), 0.0f);
    // Drive 50 enters as 0.5, so the mouth rests at 0.4.
    EXPECT_EQ (pr.field ("mouthPos"), 0.8f * 0.5f); // the spring settles exactly
    EXPECT_EQ (pr.aliveParticles(), 0);
    const float clockAtRest = pr.field ("animTime");
    frame (false);
    EXPECT_EQ (pr.field ("animTime"), clockAtRest); // the animation clock stands still
    EXPECT_EQ (pr.repaintKind(), 0);               // at rest nothing is repainted
}

TEST_F (Face, HitsFlashAndPulse)
{
    auto pr = probe();
    for (int i = 0; i < 60; ++i)
        frame (true, 0.05f); // -26 dB: held, no hit
    EXPECT_EQ (pr.field ("hitFlash"), 0.0f);
    frame (true, 0.5f);      // -6 dB: far above the hold and above -24 dB
    // A hit starts both values at 1 and the same tick already decays them by one frame: about 0.87
    // for the flash, about 0.95 for the slower pulse.
    EXPECT_FLOAT_EQ (pr.field ("hitFlash"), std::exp (-(1.0f / 60.0f) / 0.12f));
    EXPECT_FLOAT_EQ (pr.field ("hitPulse"), std::exp (-(1.0f / 60.0f) / 0.3f));
}

TEST_F (Face, PerPageMemories)
{
    auto pr = probe();
    setParam ("page", 1.0f);
    processor.blockingLevel = 0.3f;
    frame (true, 0.5f);
    // The dip is twice the blocking level.
    EXPECT_FLOAT_EQ (pr.field ("gridDip"), 0.6f);

    setParam ("page", 2.0f);
    processor.slewHitRatio = 0.5f;
    for (int i = 0; i < 3; ++i)
        frame (true, 0.5f); // the dissolve ticks
    // Cleared so that the next frame's share stands alone. It stays under 1, so no whole spark is
    // taken out of it before the check.
    pr.field ("sparkCredit") = 0.0f;
    frame (true, 0.5f);
    EXPECT_NEAR (pr.field ("sparkCredit"), 0.75f, 1e-4f); // 90 x 0.5 / 60, below one spark
}

TEST_F (Face, PageChangeClearsParticlesAndDissolvesInTwoTicks)
{
    setParam ("drive", 80.0f);
    auto pr = probe();
    for (int i = 0; i < 60; ++i)
        frame (true, 0.7f);
    ASSERT_GT (pr.aliveParticles(), 0);
    setParam ("page", 2.0f);
    frame (true, 0.7f);
    EXPECT_EQ (pr.shownPage(), 2);
    // One frame of a 0.03 s dissolve is 0.556; a second would make 1.11 and is held at 1. No
    // particle may appear in either tick, although the sound goes on.
    EXPECT_NEAR (pr.field ("dissolve"), (1.0f / 60.0f) / 0.03f, 1e-5f);
    EXPECT_EQ (pr.aliveParticles(), 0);
    frame (true, 0.7f);
    EXPECT_EQ (pr.field ("dissolve"), 1.0f);
    EXPECT_EQ (pr.aliveParticles(), 0);
    EXPECT_EQ (pr.repaintKind(), 1);
}

TEST_F (Face, PupilsRepaintOnlyTheEyes)
{
    auto pr = probe();
    for (int i = 0; i < 20; ++i)
        frame (false); // at rest
    EXPECT_EQ (pr.repaintKind(), 0);
    shows = true;
    // The mouse hook delivers screen coordinates, hence the conversion. The point lies to the
    // right of the eyes and above them, so the gaze must turn to positive x and negative y.
    mouse = editor->localPointToGlobal (juce::Point<float> (500.0f, 100.0f));
    frame (false);
    // Kind 2 is a repaint limited to the eyes; other tests here expect 0 at rest and 1 during a
    // dissolve or when sound arrives.
    EXPECT_EQ (pr.repaintKind(), 2);
    const auto eyes = editor->toScreen (editor->rect ("eyeRare0")).getUnion (editor->toScreen (editor->rect ("eyeRare1")));
    EXPECT_EQ (pr.repaintArea(), eyes.expanded (2.0f).getSmallestIntegerContainer());
    EXPECT_GT (pr.gaze().x, 0.0f);
    EXPECT_LT (pr.gaze().y, 0.0f);
    shows = false;
    const auto kept = pr.gaze();
    frame (false);
    EXPECT_EQ (pr.gaze(), kept); // hidden: the gaze keeps its value
}

TEST_F (Face, TheFaceWithEveryLayerPaints)
{
    setParam ("drive", 90.0f);
    processor.heat = 0.8f;
    processor.thermalLevel = 0.5f;
    for (int i = 0; i < 90; ++i)
        frame (true, 0.8f);
    EXPECT_EQ (probe().mouthFrames(), 12);
    juce::Image image (juce::Image::ARGB, 560, 560, true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, true);
    EXPECT_GT (probe().field ("warmth"), 0.0f);
    // The image starts transparent, so an opaque centre proves that painting reached it.
    EXPECT_EQ (image.getPixelAt (280, 280).getAlpha(), 255);
}

TEST (FaceWobble, StaysWithinOne)
{
    for (float p = 0.0f; p < 50.0f; p += 0.37f)
        EXPECT_LE (std::abs (BrandleEditor::wobble (p, 1.3f)), 1.0f);
    EXPECT_FLOAT_EQ (BrandleEditor::wobble (0.0f, 0.0f), 0.0f);
}

TEST (FaceShapes, MouthFramesCrossFade)
{
    // Twelve frames span 11 steps: 0.5 x 11 = 5.5 gives frame 5 with the next one half shown. From
    // 1.0 upwards the last frame, 11, stands alone, so no index past the end comes out.
    const struct
    {
        float pos;
        int frame;
        float next;
    } cases[] = { { 0.5f, 5, 0.5f }, { 1.0f, 11, 0.0f }, { 1.7f, 11, 0.0f }, { 0.0f, 0, 0.0f }, { 1.0f / 11.0f, 1, 0.0f } };
    for (const auto& c : cases)
    {
        const auto b = BrandleEditor::mouthBlend (c.pos, 12);
        EXPECT_EQ (b.frame, c.frame) << c.pos;
        EXPECT_NEAR (b.nextOpacity, c.next, 1e-5f) << c.pos;
    }
}

TEST (FaceShapes, DissolveThreshold)
{
    // One 60 Hz tick into a dissolve: progress 0.556, threshold about 156.
    const float progress = (1.0f / 60.0f) / 0.03f;
    // Values well under the threshold show fully and those above it are hidden; 150, just under
    // it, falls in the soft edge.
    EXPECT_EQ (BrandleEditor::dissolveMask (progress, 130), 255);
    EXPECT_EQ (BrandleEditor::dissolveMask (progress, 157), 0);
    const auto edge = BrandleEditor::dissolveMask (progress, 150);
    EXPECT_GT (edge, 0);
    EXPECT_LT (edge, 255);
    EXPECT_EQ (BrandleEditor::dissolveMask (1.0f, 255), 255); // done: everything shows
}

TEST (FaceShapes, ParticleGeometryAtSamplePoints)
{
    const juce::Rectangle<float> b (100.0f, 200.0f, 10.0f, 20.0f);
    float alpha = 0.0f;
    auto r = BrandleEditor::fallingDrop (b, 0.2f, 1.0f, alpha);
    EXPECT_NEAR (r.getHeight(), 20.0f * (1.0f + 0.45f * 0.2f / 0.35f), 1e-4f); // hanging, 26 % longer
    // The bracket is 0 when the height is right, so the top must stay at 200 while the drop
    // stretches downwards to about 25.1.
    EXPECT_NEAR (r.getY(), 200.0f - (r.getHeight() - 20.0f * (1.0f + 0.45f * 0.2f / 0.35f)) / 2.0f, 1e-4f);
    EXPECT_EQ (alpha, 1.0f);

    // Past 0.35 the drop falls: (0.675 - 0.35) / 0.65 = 0.5. The height is 0.75 x 24 = 18 and the
    // centre 200 + 12 + 29 = 241, as the third argument scales the 14.5 of travel.
    r = BrandleEditor::fallingDrop (b, 0.675f, 2.0f, alpha); // u = 0.5
    const float fullHeight = 20.0f * 1.2f;
    EXPECT_NEAR (r.getHeight(), 0.75f * fullHeight, 1e-4f);
    EXPECT_NEAR (r.getCentreY(), 200.0f + fullHeight / 2.0f + 14.5f * 2.0f, 1e-3f);
    BrandleEditor::fallingDrop (b, 1.0f, 1.0f, alpha);
    EXPECT_NEAR (alpha, 0.0f, 1e-5f);

    bool filled = false;
    EXPECT_NEAR (BrandleEditor::ringDiameter (0.3f, 10.0f, alpha, filled), 1.3f * 10.0f, 1e-4f);
    EXPECT_TRUE (filled);
    EXPECT_NEAR (BrandleEditor::ringDiameter (0.8f, 10.0f, alpha, filled), 3.3f * 10.0f, 1e-4f);
    EXPECT_FALSE (filled);
    EXPECT_NEAR (alpha, 0.4f, 1e-5f);
}

TEST_F (Face, SizzlesThrowMoreSpatterAtHighDrive)
{
    // Counts slots that went from dead to alive since the last call, then stores the present
    // state. On the first call resize fills `before` with false, so all live slots count; the test
    // discards that result and keeps the baseline.
    const auto newSlots = [] (const std::vector<BrandleEditor::Particle*>& pool, std::vector<bool>& before) {
        int count = 0;
        before.resize (pool.size());
        for (size_t i = 0; i < pool.size(); ++i)
        {
            count += (! before[i] && pool[i]->alive) ? 1 : 0;
            before[i] = pool[i]->alive;
        }
        return count;
    };
    for (float drive : { 90.0f, 30.0f })
    {
        SCOPED_TRACE (drive);
        setParam ("page", 2.0f); // Well: no drops, so every ring is a sizzle
        setParam ("drive", drive);
        for (int i = 0; i < 4; ++i)
            frame (true, 0.6f);
        auto pr = probe();
        std::vector<bool> rings, droplets;
        newSlots (pr.pool (2), rings);
        newSlots (pr.pool (3), droplets);
        int sizzles = 0, spatter = 0;
        for (int i = 0; i < 240; ++i)
        {
            frame (true, 0.6f);
            const int r = newSlots (pr.pool (2), rings), d = newSlots (pr.pool (3), droplets);
            sizzles += r;
            spatter += d;
            if (drive > 60.0f)
            {
                EXPECT_GE (d, r); // at least one droplet each
            }
            // Without a new ring r is 0, so this also forbids droplets that no sizzle threw. Two
            // new rings allow 6 droplets at drive 90 and 4 at drive 30.
            EXPECT_LE (d, (drive > 60.0f ? 3 : 2) * r);
        }
        EXPECT_GT (sizzles, 10);
        if (drive > 60.0f)
        {
            EXPECT_GT (spatter, sizzles);
        }
    }
}

// An open editor with no sound and a still pointer comes to rest: it repaints
// nothing and runs only a slow watch; sound wakes it on the next refresh, and a
// host that runs blocks of silence while stopped does not.
TEST_F (Face, AtRestTheClockWatchesSlowlyAndSoundWakesItAtOnce)
{
    auto pr = probe();
    // Goes through refresh() rather than tick(), so the editor's own pacing is under test; 2 s
    // make 200 refreshes. Silent blocks move the counter but hold the peak at 0.
    const auto refreshFor = [&] (double seconds, bool silentBlocks = false) {
        for (double end = nowMs + 1000.0 * seconds; nowMs < end;)
        {
            nowMs += 10.0; // a 100 Hz screen
            if (silentBlocks)
            {
                processor.outputPeak = 0.0f;
                ++processor.blockCount;
            }
            pr.refresh (nowMs);
        }
    };
    refreshFor (2.0);
    ASSERT_TRUE (editor->isAtRest());
    EXPECT_EQ (pr.repaintKind(), 0);

    refreshFor (2.0, true);
    EXPECT_TRUE (editor->isAtRest()) << "blocks of silence are not sound";
    EXPECT_EQ (pr.repaintKind(), 0);

    processor.outputPeak = 0.5f;
    ++processor.blockCount;
    nowMs += 10.0;
    pr.refresh (nowMs);
    EXPECT_FALSE (editor->isAtRest()) << "sound wakes the face on the next refresh";
    EXPECT_EQ (pr.repaintKind(), 1);
    EXPECT_GT (pr.field ("slowLevel"), 0.0f);
}
