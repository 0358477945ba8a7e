// Counts heap allocations made while audio-thread code runs. This binary
// replaces the global allocation functions, so it is built on its own.
#include "TestSignals.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<int> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting.load())
        allocations.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counts the allocations that a callable makes.
template <typename F>
int allocationsDuring (F&& f)
{
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations.load();
}

void setPlain (BrandleProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (AudioThread, StageProcessAndObserveNeverAllocate)
{
    ASSERT_GT (allocationsDuring ([] { delete new int (1); }), 0); // the counter works

    for (int page = 0; page < 3; ++page)
    {
        zr::Stage stage;
        stage.prepare (page, 48000.0, 512, 2);
        auto audio = testing_signals::pinkNoise (2, 1500, 0.2f);
        const auto input = audio;
        EXPECT_EQ (allocationsDuring ([&] {
                       stage.process (audio, 0.7f, true);
                       for (int i = 0; i < 8; ++i)
                           stage.observe (input, 2, 1500);
                       stage.reset();
                   }),
                   0)
            << "page " << page;
    }
}

TEST (AudioThread, ProcessorBlocksNeverAllocate)
{
    BrandleProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    auto audio = testing_signals::pinkNoise (2, 512, 0.2f);

    const int made = allocationsDuring ([&] {
        for (int block = 0; block < 40; ++block)
        {
            if (block == 5)
                setPlain (p, "drive", 80.0f);
            if (block == 9)
                setPlain (p, "page", 2.0f);
            if (block == 12)
                setPlain (p, "blend", 30.0f);
            if (block >= 20 && block < 24)
                p.processBlockBypassed (audio, midi);
            else
                p.processBlock (audio, midi);
        }
    });
    EXPECT_EQ (made, 0);
}

TEST (AudioThread, ChangingTheOversamplingNeverAllocates)
{
    // The settings change on the message thread; the audio thread fades,
    // switches every oversampler and fades back in with what it has.
    BrandleProcessor p;
    p.setRenderOversampling (8);
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    auto audio = testing_signals::pinkNoise (2, 512, 0.2f);
    const auto play = [&] {
        for (int block = 0; block < 20; ++block)
            p.processBlock (audio, midi);
    };
    play();

    // Prepared for 2x and 8x only: 16x gets its memory on the message thread.
    p.setOversampling (16);
    EXPECT_EQ (allocationsDuring (play), 0);
    EXPECT_EQ (p.activeOversampling(), 16);
    BrandleProcessorProbe probe { p };
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (probe.stage (k).oversampling(), 16) << "stage " << k;

    p.setNonRealtime (true); // a host that starts rendering: the render factor
    EXPECT_EQ (allocationsDuring (play), 0);
    EXPECT_EQ (p.activeOversampling(), 8);
    EXPECT_EQ (probe.stage (0).oversampling(), 8);
}
