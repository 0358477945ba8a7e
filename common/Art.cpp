/*
 * Looks up embedded pictures and JSON settings by name, decodes a picture when it is first needed,
 * and draws it at the density of the display. ArtStore sorts the resources once through
 * splitResourceName, into ArtImages grouped by base name and into manifest layers. A Skin holds
 * raw pointers into that store, so the store has to outlive it. The draw methods return false when
 * they painted nothing, so a caller can fall back to another look.
 */
#include "kv/Art.h"

#include <atomic>

namespace kv
{
namespace
{
// Counts decode attempts over the whole process, failed ones included.
std::atomic<int> decodes { 0 };

const juce::Image& emptyImage()
{
    static const juce::Image empty;
    return empty;
}

bool isScaleDigit (juce::juce_wchar c) { return c >= '1' && c <= '3'; }
} // namespace

// Splits at the last underscore, so knob_2x_png gives knob, scale 2 and png, while knob_png gives
// scale 1. On false the outputs are untouched; _2x_png fails because nothing is left once the
// scale mark is removed.
bool splitResourceName (const juce::String& name, juce::String& base, int& scale, juce::String& extension)
{
    const int underscore = name.lastIndexOfChar ('_');
    if (underscore <= 0)
        return false;

    auto ext = name.substring (underscore + 1).toLowerCase();
    auto stem = name.substring (0, underscore);
    int s = 1;
    const int n = stem.length();
    if (n >= 3 && stem[n - 3] == '_' && isScaleDigit (stem[n - 2]) && stem[n - 1] == 'x')
    {
        s = (int) (stem[n - 2] - '0');
        stem = stem.dropLastCharacters (3);
    }
    else if (n > 2 && isScaleDigit (stem[n - 2]) && stem[n - 1] == 'x')
    {
        // The mark may also follow directly: knob3x is knob at scale 3.
        s = (int) (stem[n - 2] - '0');
        stem = stem.dropLastCharacters (2);
    }
    if (stem.isEmpty())
        return false;
    base = stem;
    scale = s;
    extension = ext;
    return true;
}

//==============================================================================
bool ArtImage::addResource (int scale, const void* data, int size)
{
    if (data == nullptr || size <= 0 || scale < 1 || scale > 3)
        return false;
    // The pointer is kept, not the bytes, so they must stay alive until decode reads them.
    scales[scale - 1].data = data;
    scales[scale - 1].size = size;
    maxScale = std::max (maxScale, scale);
    return true;
}

int ArtImage::decodeCount() noexcept { return decodes.load(); }

const juce::Image& ArtImage::decode (int scale) const
{
    if (scale < 1 || scale > 3)
        return emptyImage();
    auto& e = scales[scale - 1];
    // A successful decode is kept for later calls. A failed one leaves the image invalid, so the
    // next call tries, and counts, again.
    if (! e.image.isValid() && e.data != nullptr)
    {
        ++decodes;
        e.image = juce::ImageFileFormat::loadFrom (e.data, (size_t) e.size);
    }
    return e.image;
}

const juce::Image& ArtImage::forScale (float pixelScale) const
{
    if (maxScale == 0)
        return emptyImage();

    // The small subtraction keeps rounding noise from asking for a bigger variant: 1.0005 still
    // wants 1, while 1.25 wants 2.
    const int wanted = (int) std::ceil (pixelScale - 0.001f);
    const int s = juce::jlimit (1, 3, wanted);
    int candidates[5];
    int count = 0;
    candidates[count++] = s;
    for (int up = s + 1; up <= 3; ++up)
        candidates[count++] = up; // a larger picture is preferred to a smaller one
    // Smaller variants come last, nearest first. The search order is 1, 2, 3 for a wanted 1, then
    // 2, 3, 1 for 2, and 3, 2, 1 for 3 or more.
    if (wanted >= 2 && s - 1 >= 1)
        candidates[count++] = s - 1;
    if (wanted >= 3 && s - 2 >= 1)
        candidates[count++] = s - 2;

    for (int i = 0; i < count; ++i)
        if (scales[candidates[i] - 1].data != nullptr)
            return decode (candidates[i]);
    return emptyImage();
}

juce::Point<int> ArtImage::designSize() const
{
    if (maxScale == 0)
        return {};
    // The size is in scale 1 units, taken from the largest variant: 300 pixels at scale 3 give
    // 100.
    const auto& image = decode (maxScale);
    if (! image.isValid())
        return {};
    return { image.getWidth() / maxScale, image.getHeight() / maxScale };
}

bool ArtImage::draw (juce::Graphics& g, juce::Rectangle<float> r, float pixelScale, juce::RectanglePlacement placement) const
{
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return false;
    const auto& image = forScale (pixelScale);
    if (! image.isValid())
        return false;
    g.drawImage (image, r, placement);
    return true;
}

bool ArtImage::drawFrame (juce::Graphics& g, juce::Rectangle<float> r, float pixelScale, int frame, int frameCount) const
{
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || frameCount <= 0)
        return false;
    const auto& sheet = forScale (pixelScale);
    if (! sheet.isValid())
        return false;
    // The sheet is one row of equal cells. At 400 pixels and 4 frames a cell is 100 wide, frame 2
    // starts at 200, and frame 9 is held to 3. More frames than pixels gives a zero cell and draws
    // nothing.
    const int cell = sheet.getWidth() / frameCount;
    if (cell <= 0)
        return false;
    const int index = juce::jlimit (0, frameCount - 1, frame);
    g.drawImage (sheet.getClippedImage ({ index * cell, 0, cell, sheet.getHeight() }), r,
                 juce::RectanglePlacement::stretchToFit);
    return true;
}

bool ArtImage::drawRotated (juce::Graphics& g, juce::Rectangle<float> r, float pixelScale, float angleRadians) const
{
    if (r.isEmpty())
        return false;
    const auto& image = forScale (pixelScale);
    if (! image.isValid() || image.getWidth() <= 0)
        return false;
    // Width alone sets the scale, which keeps the proportions. The picture's middle goes to the
    // origin first so that it turns about itself, and moves to the centre of r last.
    const float k = r.getWidth() / (float) image.getWidth();
    const auto transform = juce::AffineTransform::translation (-image.getWidth() * 0.5f, -image.getHeight() * 0.5f)
                               .scaled (k, k)
                               .rotated (angleRadians)
                               .translated (r.getCentreX(), r.getCentreY());
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (image, transform);
    return true;
}

//==============================================================================
void ArtManifest::addLayer (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (data), size));
    // A JSON object only: JUCE counts arrays as objects too.
    if (parsed.getDynamicObject() != nullptr)
        layers.push_back (parsed);
}

// Later layers win key by key; a key that is absent or null there is looked for in the layer
// before. Dots mark nesting, so knob.startDegrees reads startDegrees inside knob. A void result
// means no layer has a value.
juce::var ArtManifest::lookup (const juce::String& dottedKey) const
{
    juce::StringArray tokens;
    tokens.addTokens (dottedKey, ".", {});
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
    {
        juce::var value = *layer;
        bool found = true;
        for (const auto& token : tokens)
        {
            auto* object = value.getDynamicObject();
            if (object == nullptr || ! object->hasProperty (token))
            {
                found = false;
                break;
            }
            value = object->getProperty (token);
        }
        if (found && ! value.isVoid())
            return value;
    }
    return {};
}

// Takes x, y, width and height from the first four array items. A shorter array in the winning
// layer gives the fallback, not an earlier layer's value.
juce::Rectangle<float> ArtManifest::rect (const juce::String& name, juce::Rectangle<float> fallback) const
{
    const auto v = lookup ("layout." + name);
    if (const auto* a = v.getArray(); a != nullptr && a->size() >= 4)
        return { (float) (*a)[0], (float) (*a)[1], (float) (*a)[2], (float) (*a)[3] };
    return fallback;
}

bool ArtManifest::hasRect (const juce::String& name) const
{
    const auto v = lookup ("layout." + name);
    const auto* a = v.getArray();
    return a != nullptr && a->size() >= 4;
}

int ArtManifest::frames (const juce::String& name, int fallback) const
{
    const auto v = lookup ("frames." + name);
    // At least 1, because drawFrame refuses a count of zero or less.
    return v.isVoid() ? fallback : std::max (1, (int) v);
}

juce::String ArtManifest::glyphOrder (const juce::String& fallback) const
{
    const auto v = lookup ("glyphs.order");
    return v.isVoid() ? fallback : v.toString();
}

juce::Range<float> ArtManifest::knobAngles (juce::Range<float> fallback) const
{
    const auto start = lookup ("knob.startDegrees"), end = lookup ("knob.endDegrees");
    if (start.isVoid() || end.isVoid())
        return fallback;
    // Degrees become radians, so -135 and 135 give about -2.356 and 2.356. An end below the start
    // is raised to it, which leaves an empty range.
    const float a = (float) start * 0.017453292f, b = (float) end * 0.017453292f;
    return { a, std::max (a, b) };
}

juce::Point<int> ArtManifest::designSize (juce::Point<int> fallback) const
{
    const auto w = lookup ("design.width"), h = lookup ("design.height");
    if (w.isVoid() || h.isVoid())
        return fallback;
    return { (int) w, (int) h };
}

//==============================================================================
const ArtImage* Skin::art (const juce::String& name) const { return store != nullptr ? store->find (name) : nullptr; }

float Skin::pixelScale (juce::Graphics& g) const
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() * uiScale;
}

ArtStore::ArtStore (const ArtSource& source)
{
    if (source.names == nullptr || source.count <= 0 || source.getResource == nullptr)
        return;

    // The catalogue's defaults first, then the plug-in's own manifest, so
    // that the plug-in's values win; then every picture.
    for (const char* manifestBase : { "common", "art" })
        for (int i = 0; i < source.count; ++i)
        {
            juce::String base, extension;
            int scale = 1;
            if (splitResourceName (source.names[i], base, scale, extension) && extension == "json" && base == manifestBase)
            {
                int size = 0;
                if (const char* data = source.getResource (source.names[i], size))
                    manifest.addLayer (data, size);
            }
        }

    for (int i = 0; i < source.count; ++i)
    {
        juce::String base, extension;
        int scale = 1;
        if (! splitResourceName (source.names[i], base, scale, extension) || extension != "png")
            continue;
        int size = 0;
        const char* data = source.getResource (source.names[i], size);
        if (data == nullptr || size <= 0)
            continue;
        // Variants share a base name, so knob_png and knob_2x_png fill two scales of the same
        // ArtImage.
        auto& image = images[base.toStdString()];
        if (image == nullptr)
            image = std::make_unique<ArtImage>();
        image->addResource (scale, data, size);
    }
}

const ArtImage* ArtStore::find (const juce::String& name) const
{
    const auto found = images.find (name.toStdString());
    return found != images.end() && found->second->isLoaded() ? found->second.get() : nullptr;
}

Skin ArtStore::makeSkin() const
{
    Skin skin;
    // A picture the store cannot find leaves a null pointer, so painting code has to test before
    // use.
    skin.knob = find ("knob");
    skin.toggle = find ("toggle");
    skin.button = find ("button");
    skin.lamp = find ("lamp");
    skin.bezel = find ("bezel");
    skin.glyphs = find ("glyphs");
    skin.panel = find ("panel");
    skin.lettering = find ("lettering");
    skin.selector = find ("selector");
    skin.manifest = manifest;
    skin.store = this;
    skin.uiScale = 1.0f;
    return skin;
}

ArtStore& ArtStoreCache::forSource (const ArtSource& source)
{
    const juce::ScopedLock guard (lock);
    // The key is the address of the names array, so sources sharing that array share one store and
    // its decoded pictures. The lock covers lookup and creation, not later use of the store.
    auto& store = stores[static_cast<const void*> (source.names)];
    if (store == nullptr)
        store = std::make_unique<ArtStore> (source);
    return *store;
}
} // namespace kv
