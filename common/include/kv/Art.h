#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>

namespace kv
{
// A compiled-in resource set: the generated name list and accessor.
struct ArtSource
{
    const char* const* names = nullptr; // its address identifies the source
    int count = 0;
    const char* (*getResource) (const char* name, int& size) = nullptr;
};

// Splits a generated resource name such as "knob2x_png" into base "knob",
// scale 2 and extension "png". Returns false (outputs untouched) when the
// name has no usable underscore, or the base comes out empty.
bool splitResourceName (const juce::String& name, juce::String& base, int& scale, juce::String& extension);

// One picture at up to three pixel scales, decoded lazily per scale.
class ArtImage
{
public:
    bool addResource (int scale, const void* data, int size);
    const juce::Image& decode (int scale) const;
    const juce::Image& forScale (float pixelScale) const;
    juce::Point<int> designSize() const;
    bool isLoaded() const noexcept { return maxScale > 0; }

    bool draw (juce::Graphics& g, juce::Rectangle<float> r, float pixelScale, juce::RectanglePlacement placement) const;
    bool drawFrame (juce::Graphics& g, juce::Rectangle<float> r, float pixelScale, int frame, int frameCount) const;
    bool drawRotated (juce::Graphics& g, juce::Rectangle<float> r, float pixelScale, float angleRadians) const;

    int maxScale = 0;

    // Counts PNG decodes across the process (for checking that art decodes lazily).
    static int decodeCount() noexcept;

private:
    struct Entry
    {
        const void* data = nullptr;
        int size = 0;
        mutable juce::Image image;
    };
    Entry scales[3];
};

// Stacked JSON layers answering dotted keys; later layers win, key by key.
class ArtManifest
{
public:
    void addLayer (const void* data, int size);
    juce::var lookup (const juce::String& dottedKey) const;
    juce::Rectangle<float> rect (const juce::String& name, juce::Rectangle<float> fallback) const;
    bool hasRect (const juce::String& name) const;
    int frames (const juce::String& name, int fallback) const;
    juce::String glyphOrder (const juce::String& fallback) const;
    juce::Range<float> knobAngles (juce::Range<float> fallback) const;
    juce::Point<int> designSize (juce::Point<int> fallback) const;

    std::vector<juce::var> layers;
};

class ArtStore;

// One editor's view of a store.
struct Skin
{
    const ArtImage* knob = nullptr;
    const ArtImage* toggle = nullptr;
    const ArtImage* button = nullptr;
    const ArtImage* lamp = nullptr;
    const ArtImage* bezel = nullptr;
    const ArtImage* glyphs = nullptr;
    const ArtImage* panel = nullptr;
    const ArtImage* lettering = nullptr;
    const ArtImage* selector = nullptr;
    ArtManifest manifest;
    const ArtStore* store = nullptr;
    float uiScale = 1.0f;

    const ArtImage* art (const juce::String& name) const;
    float pixelScale (juce::Graphics& g) const;
};

// All art of one source: images by base name, and the manifest.
class ArtStore
{
public:
    explicit ArtStore (const ArtSource& source);

    const ArtImage* find (const juce::String& name) const;
    Skin makeSkin() const;

    std::map<std::string, std::unique_ptr<ArtImage>> images;
    ArtManifest manifest;
};

// The process-wide stores, one per source; held through juce::SharedResourcePointer.
class ArtStoreCache
{
public:
    ArtStore& forSource (const ArtSource& source);

    juce::CriticalSection lock;
    std::map<const void*, std::unique_ptr<ArtStore>> stores;
};
} // namespace kv
