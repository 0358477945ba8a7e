#pragma once

#include "kv/Art.h"

#include <functional>
#include <map>
#include <vector>

namespace kv_testing
{
// A PNG made in the test: every pixel from a function of its position.
juce::MemoryBlock makePng (int width, int height, std::function<juce::Colour (int x, int y)> pixel);
juce::MemoryBlock makePng (int width, int height, juce::Colour fill);

// A strip of `frames` cells, cell i filled with frameColour (i).
juce::Colour frameColour (int index);
juce::MemoryBlock makeStrip (int width, int height, int frames);

juce::MemoryBlock json (const juce::String& text);

// An in-memory resource set in the generated form (names and an accessor).
// Each fixture has its own name array, so the art cache tells them apart.
class ArtFixture
{
public:
    ArtFixture& add (const juce::String& name, juce::MemoryBlock bytes);
    kv::ArtSource source();

private:
    static const char* get (const char* name, int& size);
    static ArtFixture* current;

    std::vector<juce::String> names;
    std::vector<const char*> pointers;
    std::map<juce::String, juce::MemoryBlock> data;
};

// Delivers the pending messages (asynchronous clicks, attachment updates).
void pumpMessages();

// The contrast ratio of two colours, as accessibility guidelines define it (1 to 21).
double contrast (juce::Colour a, juce::Colour b);

// The colour of one pixel of what a paint call drew, in an image of that size.
juce::Image paintToImage (int width, int height, std::function<void (juce::Graphics&)> paint, float scale = 1.0f);
} // namespace kv_testing
