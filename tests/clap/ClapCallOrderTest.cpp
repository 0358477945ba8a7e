// The built Brandle.clap with hosts that break the rules: rates outside the
// ones it runs at, and calls out of the order CLAP gives them.
#include "InstalledPlugins.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace clap_testing;

namespace
{
// These tests drive the built plug-in through sample-rate limits and wrong call orders, and check
// the status and the samples it gives back. Each test loads the library through this fixture, and
// a failed load ends the test in SetUp before its body runs. A test brings a PluginInstance into
// some state, then play hands it a Block whose buffers serve as both input and output. The Block
// then tells whether the plug-in wrote finite samples or silence over them.
struct ClapCallOrder : ::testing::Test
{
    PluginLibrary library { installed_plugins::clap (BRANDLE_CLAP_PATH) };

    void SetUp() override { ASSERT_NE (library.entry(), nullptr) << library.error; }
};

// A block of noise with a NaN in every channel, as a broken source gives it.
struct Block
{
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;

    // Needs at least 6 frames, because the NaN goes into sample 5. The pointers are gathered only
    // once all channels exist and refer to this object's own buffers, so a copied Block would
    // still point into the original.
    Block (int numChannels, int frames)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            channels.emplace_back ((size_t) frames);
            // The phase offset c makes the channels differ: channel 0 starts at 0, channel 1 at
            // 0.3 * sin (1), about 0.25. The block is neither silent nor finite before processing,
            // so passing either check takes a write by the plug-in.
            for (int i = 0; i < frames; ++i)
                channels.back()[(size_t) i] = 0.3f * (float) std::sin (0.05 * i + c);
            channels.back()[5] = std::numeric_limits<float>::quiet_NaN();
        }
        for (auto& c : channels)
            pointers.push_back (c.data());
    }

    bool finite() const
    {
        for (const auto& c : channels)
            for (float x : c)
                if (! std::isfinite (x))
                    return false;
        return true;
    }

    // A NaN compares unequal to 0 and so counts as sound; negative zero counts as silence.
    bool silent() const
    {
        for (const auto& c : channels)
            for (float x : c)
                if (x != 0.0f)
                    return false;
        return true;
    }
};

// Processes in place and reads the frame count from channel 0, so the block needs at least one
// channel.
clap_process_status play (PluginInstance& p, Block& block)
{
    return p.process (block.pointers.data(), block.pointers.data(), (std::uint32_t) block.channels.size(),
                      (std::uint32_t) block.channels[0].size());
}
} // namespace

// Activation at a rate outside the ones the plug-in runs at fails; within
// them it plays. Every output sample stays finite either way.
TEST_F (ClapCallOrder, ActivationFollowsTheRateRule)
{
    // Both limits are inclusive: 1000 and 1536000 are accepted, 999.9 and 1536001 are not. NaN has
    // its own row because it compares false with both limits, so a check for "too low or too high"
    // alone would let it through.
    const struct
    {
        double rate;
        bool accepted;
    } cases[] = {
        { 0.0, false },
        { std::numeric_limits<double>::denorm_min(), false },
        { 1.0e-30, false },
        { 0.5, false },
        { 1.0, false },
        { 999.9, false },
        { 1000.0, true },
        { 44100.0, true },
        { 1536000.0, true },
        { 1536001.0, false },
        { 1.0e10, false },
        { 1.0e300, false },
        { std::numeric_limits<double>::max(), false },
        { std::numeric_limits<double>::infinity(), false },
        { std::numeric_limits<double>::quiet_NaN(), false },
        { -44100.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        PluginInstance p (library, BRANDLE_CLAP_ID);
        EXPECT_EQ (p.plugin->activate (p.plugin, c.rate, 1, 256), c.accepted);
        // The activation above went straight to the plug-in's own function, so the instance's
        // flags are set by hand to match.
        p.active = c.accepted;
        if (c.accepted)
            p.processing = p.plugin->start_processing (p.plugin);
        Block block (2, 256);
        EXPECT_EQ (play (p, block), c.accepted ? clapabi::process::continueProcessing : clapabi::process::error);
        EXPECT_TRUE (block.finite());
        // Checked in both directions: 44100 must leave sound in the block, 0.5 must leave zeros.
        EXPECT_EQ (block.silent(), ! c.accepted);
    }
}

// Out of order, process gives silence and CLAP_PROCESS_ERROR (the host must
// discard the output), deactivation stops processing first, and the port
// configuration changes only while inactive. Nothing crashes, nothing is
// ever non-finite, and the plug-in plays again once the host is back in order.
TEST_F (ClapCallOrder, OutOfOrderCallsGiveSilenceAndAnError)
{
    const auto configs = [] (PluginInstance& p) {
        return p.extension<clap_plugin_audio_ports_config_t> (clapabi::ids::audioPortsConfig);
    };
    constexpr clap_id stereo = 0, mono = 1;
    // Each misuse leaves the instance in the state in which the blocks are then played. An ASSERT
    // inside one of these lambdas returns from the lambda only, so the loop below still runs on
    // after it fails.
    const struct
    {
        const char* name;
        std::function<void (PluginInstance&)> misuse;
        int channels;
        clap_process_status expected;
    } cases[] = {
        { "process before activation", [] (PluginInstance&) {}, 2, clapabi::process::error },
        { "process while active, not started",
          [] (PluginInstance& p) {
              // Calls the plug-in directly so that start_processing is left out; the instance's
              // own activate, used in other cases, leaves it ready to play.
              ASSERT_TRUE (p.plugin->activate (p.plugin, 48000.0, 1, 256));
              p.active = true;
          },
          2, clapabi::process::error },
        { "process after deactivation",
          [] (PluginInstance& p) {
              ASSERT_TRUE (p.activate (48000.0, 256));
              p.deactivate();
          },
          2, clapabi::process::error },
        { "process after a deactivation without stop",
          [] (PluginInstance& p) {
              ASSERT_TRUE (p.activate (48000.0, 256));
              p.plugin->deactivate (p.plugin);
              p.active = false;
          },
          2, clapabi::process::error },
        { "mono prepared, deactivated without stop, stereo selected, process while inactive",
          [&] (PluginInstance& p) {
              ASSERT_TRUE (configs (p)->select (p.plugin, mono));
              ASSERT_TRUE (p.activate (48000.0, 256));
              p.plugin->deactivate (p.plugin);
              p.active = false;
              // The change must succeed although stop_processing was never called, since
              // deactivation alone makes the plug-in inactive. The two-channel blocks then meet a
              // plug-in last prepared for mono.
              EXPECT_TRUE (configs (p)->select (p.plugin, stereo));
          },
          2, clapabi::process::error },
        { "port configuration changed while active and while processing",
          [&] (PluginInstance& p) {
              ASSERT_TRUE (p.plugin->activate (p.plugin, 48000.0, 1, 256));
              p.active = true;
              // Refused once active, even before processing starts, and again after it. The stereo
              // layout stays, so two-channel blocks still play.
              EXPECT_FALSE (configs (p)->select (p.plugin, mono));
              p.processing = p.plugin->start_processing (p.plugin);
              EXPECT_FALSE (configs (p)->select (p.plugin, mono));
          },
          2, clapabi::process::continueProcessing },
        { "stereo selected, mono buffers", [] (PluginInstance& p) { ASSERT_TRUE (p.activate (48000.0, 256)); }, 1,
          clapabi::process::continueProcessing },
        { "mono selected, stereo buffers",
          [&] (PluginInstance& p) {
              ASSERT_TRUE (configs (p)->select (p.plugin, mono));
              ASSERT_TRUE (p.activate (48000.0, 256));
          },
          2, clapabi::process::continueProcessing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginInstance p (library, BRANDLE_CLAP_ID);
        c.misuse (p);
        // Repeats the call on the same instance, so that state left by one block shows up in the
        // next. Each round builds a new Block, because play overwrote the last one.
        for (int round = 0; round < 3; ++round)
        {
            Block block (c.channels, 256);
            EXPECT_EQ (play (p, block), c.expected);
            EXPECT_TRUE (block.finite());
            if (c.expected == clapabi::process::error)
                EXPECT_TRUE (block.silent());
        }

        // Back in order, it plays.
        p.deactivate();
        // A rate other than the 48000 of the cases above, so the plug-in has to prepare anew.
        ASSERT_TRUE (p.activate (44100.0, 256));
        Block block (2, 256);
        EXPECT_EQ (play (p, block), clapabi::process::continueProcessing);
        EXPECT_TRUE (block.finite());
        EXPECT_FALSE (block.silent());
    }
}
