/*
 * Builds images and JSON in memory and serves them as a kv::ArtSource, so tests need no art files.
 * Fill a fixture with add(), then call source(), which also makes it the one that get() answers
 * from. The rest paints into images and compares colours.
 */
#include "ArtFixture.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kv_testing
{
void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// The source's getter is a plain function without an object, so it finds its fixture here; the
// last one to call source() wins.
ArtFixture* ArtFixture::current = nullptr;

juce::MemoryBlock makePng (int width, int height, std::function<juce::Colour (int, int)> pixel)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, pixel (x, y));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock makePng (int width, int height, juce::Colour fill)
{
    return makePng (width, height, [fill] (int, int) { return fill; });
}

juce::Colour frameColour (int index)
{
    // Index 0 gives (40, 200, 0) and index 3 (100, 170, 9), so a test can tell frames apart. Red
    // passes 255 from index 11.
    return juce::Colour ((juce::uint8) (40 + 20 * index), (juce::uint8) (200 - 10 * index), (juce::uint8) (index * 3), (juce::uint8) 255);
}

juce::MemoryBlock makeStrip (int width, int height, int frames)
{
    const int cell = width / frames;
    // The clamp gives leftover columns to the last frame: 100 pixels in 3 frames make cells of 33,
    // and x = 99 would land in frame 3. frames must lie between 1 and width.
    return makePng (width, height, [=] (int x, int) { return frameColour (std::min (x / cell, frames - 1)); });
}

juce::MemoryBlock json (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

ArtFixture& ArtFixture::add (const juce::String& name, juce::MemoryBlock bytes)
{
    names.push_back (name);
    data[name] = std::move (bytes);
    return *this;
}

// The pointers lead into this fixture, so it must outlive the source; calling this again rebuilds
// the array.
kv::ArtSource ArtFixture::source()
{
    pointers.clear();
    for (const auto& n : names)
        pointers.push_back (n.toRawUTF8());
    current = this;
    return { pointers.data(), (int) pointers.size(), &ArtFixture::get };
}

const char* ArtFixture::get (const char* name, int& size)
{
    size = 0;
    if (current == nullptr || name == nullptr)
        return nullptr;
    const auto found = current->data.find (juce::String (name));
    if (found == current->data.end())
        return nullptr;
    size = (int) found->second.getSize();
    return static_cast<const char*> (found->second.getData());
}

juce::Image paintToImage (int width, int height, std::function<void (juce::Graphics&)> paint, float scale)
{
    // Drawing stays in unscaled coordinates: 100 x 50 at scale 1.5 gives a 150 x 75 image.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c) {
        const auto channel = [] (float v) { return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126 * channel (c.getFloatRed()) + 0.7152 * channel (c.getFloatGreen()) + 0.0722 * channel (c.getFloatBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    // The WCAG ratio, whichever colour comes first: black on white gives 1.05 / 0.05 = 21, equal
    // colours 1. Alpha is ignored.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace kv_testing
