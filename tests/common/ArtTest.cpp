/*
 * Checks the art code from resource names up to the shared store cache. Pictures and manifests are
 * made in memory, by makePng, makeStrip and json, so each expected pixel or number follows from
 * the test's own input. ArtFixture hands them out as an ArtSource, ArtStore sorts them into images
 * and manifest layers, and makeSkin picks out the pictures by name. Some tests skip the store and
 * feed an ArtImage or ArtManifest directly.
 */
#include "ArtFixture.h"

#include <gtest/gtest.h>

using namespace kv_testing;

// Only a single digit from 1 to 3 before the x counts as a scale, so mouthRare102x gives
// mouthRare10 at 2, while knob4x stays whole at scale 1. An underscore before the scale is
// dropped, and the extension comes back in lower case. 2x_png keeps 2x as its base because nothing
// would be left without it.
TEST (ArtNames, SplitIntoBaseScaleAndExtension)
{
    const struct
    {
        const char* name;
        bool ok;
        const char* base;
        int scale;
        const char* extension;
    } cases[] = {
        { "knob2x_png", true, "knob", 2, "png" },       { "knob_3x_png", true, "knob", 3, "png" },
        { "art_json", true, "art", 1, "json" },         { "2x_png", true, "2x", 1, "png" },
        { "box_png", true, "box", 1, "png" },           { "knob4x_png", true, "knob4x", 1, "png" },
        { "mouthRare102x_png", true, "mouthRare10", 2, "png" }, { "Logo1x_PNG", true, "Logo", 1, "png" },
        { "nounderscore", false, "", 0, "" },           { "_png", false, "", 0, "" },
        { "_2x_png", false, "", 0, "" },
    };
    for (const auto& c : cases)
    {
        // The marker text shows that a refused name leaves the caller's base as it was.
        juce::String base ("untouched"), extension ("untouched");
        int scale = 0;
        EXPECT_EQ (kv::splitResourceName (c.name, base, scale, extension), c.ok) << c.name;
        if (c.ok)
        {
            EXPECT_EQ (base, c.base) << c.name;
            EXPECT_EQ (scale, c.scale) << c.name;
            EXPECT_EQ (extension, c.extension) << c.name;
        }
        else
        {
            EXPECT_EQ (base, "untouched") << c.name;
        }
    }
}

// The smallest picture at or above the pixel scale wins, and the largest one present serves when
// none reaches it. With 1, 2 and 3 present, 1.5 takes 2 and 4.0 takes 3. A small tolerance absorbs
// rounding: 1.0005 still takes 1, but 1.002 takes 2.
TEST (ArtImages, ScaleChoicePrefersLargerPictures)
{
    // Each scale's picture is 10 x scale pixels wide, so the width tells which was chosen.
    const auto png = [] (int scale) { return makePng (10 * scale, 4, juce::Colours::red); };
    const struct
    {
        std::vector<int> present;
        float pixelScale;
        int expectedScale;
    } cases[] = {
        { { 1, 2, 3 }, 1.0f, 1 }, { { 1, 2, 3 }, 1.5f, 2 }, { { 1, 2, 3 }, 2.0f, 2 }, { { 1, 2, 3 }, 2.5f, 3 },
        { { 1, 2, 3 }, 4.0f, 3 }, { { 1, 2, 3 }, 0.5f, 1 }, { { 1, 2, 3 }, 1.0005f, 1 }, { { 1, 2, 3 }, 1.002f, 2 },
        { { 2 }, 1.0f, 2 },       { { 1 }, 3.0f, 1 },       { { 3 }, 1.0f, 3 },       { { 3 }, 2.0f, 3 },
        { { 1, 3 }, 2.0f, 3 },    { { 1, 2 }, 3.0f, 2 },
    };
    for (const auto& c : cases)
    {
        // Holds the PNG bytes for as long as the image, which gets only a pointer and a size.
        // Being declared first, it is destroyed after the image.
        std::vector<juce::MemoryBlock> keep;
        kv::ArtImage image;
        for (int s : c.present)
        {
            keep.push_back (png (s));
            image.addResource (s, keep.back().getData(), (int) keep.back().getSize());
        }
        EXPECT_EQ (image.forScale (c.pixelScale).getWidth(), 10 * c.expectedScale) << "pixel scale " << c.pixelScale;
    }

    // Each refused resource (a scale of 4, a null pointer, a size of zero) leaves the image empty,
    // so its design size is still zero at the end.
    kv::ArtImage none;
    EXPECT_FALSE (none.isLoaded());
    EXPECT_FALSE (none.forScale (1.0f).isValid());
    EXPECT_FALSE (none.addResource (4, "x", 1));
    EXPECT_FALSE (none.addResource (1, nullptr, 10));
    EXPECT_FALSE (none.addResource (1, "x", 0));
    EXPECT_EQ (none.designSize(), juce::Point<int> ());
}

TEST (ArtImages, DecodingIsLazyAndPerScale)
{
    ArtFixture fixture;
    fixture.add ("knob1x_png", makePng (20, 20, juce::Colours::red))
        .add ("knob2x_png", makePng (40, 40, juce::Colours::red))
        .add ("knob3x_png", makePng (60, 60, juce::Colours::red));
    // The counter is shared by all images in the process, so only the difference from this reading
    // means anything.
    const int before = kv::ArtImage::decodeCount();
    kv::ArtStore store (fixture.source());
    EXPECT_EQ (kv::ArtImage::decodeCount(), before); // building decodes nothing
    const auto* knob = store.find ("knob");
    ASSERT_NE (knob, nullptr);
    knob->forScale (3.0f);
    // 2.6 also resolves to the 3x picture, so this second request must reuse the decoded one.
    knob->forScale (2.6f);
    EXPECT_EQ (kv::ArtImage::decodeCount(), before + 1); // only the 3x picture
    // The design size is in 1x units: 20 by 20, whichever picture it is taken from, as 40 / 2 and
    // 60 / 3 agree. It is read after the count check, so decoding here would not upset that check.
    EXPECT_EQ (knob->designSize(), juce::Point<int> (20, 20));
}

TEST (ArtImages, FramesAreSlicedAndClamped)
{
    kv::ArtImage strip;
    const auto png = makeStrip (100, 10, 3); // cells of 33 pixels, one column left over
    strip.addResource (1, png.getData(), (int) png.getSize());
    const struct
    {
        int frame, shown;
    } cases[] = { { -3, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 99, 2 } };
    // Frame numbers outside the strip clamp to its first or last cell: -3 shows cell 0 and 99
    // shows cell 2.
    for (const auto& c : cases)
    {
        const auto image = paintToImage (33, 10, [&] (juce::Graphics& g) {
            EXPECT_TRUE (strip.drawFrame (g, { 0, 0, 33, 10 }, 1.0f, c.frame, 3));
        });
        EXPECT_EQ (image.getPixelAt (16, 5), frameColour (c.shown)) << c.frame;
        // The last column of the cell catches slices that are too wide or shifted, which would
        // bring in the neighbour's colour.
        EXPECT_EQ (image.getPixelAt (32, 5), frameColour (c.shown)) << c.frame;
    }
    juce::Image unused (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (unused);
    // A draw that cannot show anything returns false: an empty target, no frames, or 101 frames in
    // 100 pixels.
    EXPECT_FALSE (strip.drawFrame (g, { 0, 0, 0, 10 }, 1.0f, 0, 3));
    EXPECT_FALSE (strip.drawFrame (g, { 0, 0, 4, 4 }, 1.0f, 0, 0));
    EXPECT_FALSE (strip.drawFrame (g, { 0, 0, 4, 4 }, 1.0f, 0, 101)); // cells narrower than a pixel
}

TEST (ArtImages, RotationKeepsTheCentre)
{
    kv::ArtImage pointer;
    // White top half, black bottom half: turned half a circle, the top of the rect is black.
    const auto png = makePng (20, 20, [] (int, int y) { return y < 10 ? juce::Colours::white : juce::Colours::black; });
    pointer.addResource (1, png.getData(), (int) png.getSize());
    const auto image = paintToImage (40, 40, [&] (juce::Graphics& g) {
        EXPECT_TRUE (pointer.drawRotated (g, { 10, 10, 20, 20 }, 1.0f, juce::MathConstants<float>::pi));
    });
    // This point is 3 pixels below the top of the target rect, well inside the half that was white
    // before the turn. Both samples keep clear of the seam at y = 20, where smoothing could mix
    // the two colours.
    EXPECT_EQ (image.getPixelAt (20, 13).getBrightness(), 0.0f);
    EXPECT_GT (image.getPixelAt (20, 27).getBrightness(), 0.9f);
    // Outside the target rect the image must stay transparent.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

TEST (ArtManifests, PerKeyPrecedenceAndFallbacks)
{
    ArtFixture fixture;
    fixture.add ("art_json", json (R"({"layout": {"knob": [234.0, 89.31, 71.45, 71.45], "three": [1, 2, 3],
                                       "coneCentreRare": [120, 300, 0, 0], "long": [1, 2, 3, 4, 5]},
                                       "frames": {"lamp": 0, "selector": -4}, "knob": {"startDegrees": -120}})"))
        .add ("common_json", json (R"({"frames": {"toggle": 2, "button": 2, "lamp": 3}, "glyphs": {"order": "AB"},
                                       "knob": {"startDegrees": -150, "endDegrees": 150}})"))
        .add ("common1x_json", json (R"({"frames": {"button": 5}})")) // a later catalogue file wins over the earlier
        .add ("charset_json", json (R"({"frames": {"toggle": 9}})"))  // never read
        .add ("broken_json", json ("{ not json"))
        .add ("art2x_json", json ("[1, 2, 3]")); // not an object: skipped
    kv::ArtStore store (fixture.source());
    const auto& m = store.manifest;
    // The three layers are art, common and common1x. The charset file, the malformed text and the
    // array add none.
    EXPECT_EQ (m.layers.size(), 3u);

    EXPECT_EQ (m.frames ("toggle", 7), 2);
    EXPECT_EQ (m.frames ("button", 7), 5);
    EXPECT_EQ (m.frames ("absent", 7), 7);
    // The art layer's 0 hides the catalogue's 3 and is then raised to 1, as is the selector's -4.
    // A frame count below one never reaches the caller.
    EXPECT_EQ (m.frames ("lamp", 7), 1);
    EXPECT_EQ (m.frames ("selector", 7), 1);
    EXPECT_EQ (m.rect ("knob", {}), juce::Rectangle<float> (234.0f, 89.31f, 71.45f, 71.45f));
    EXPECT_EQ (m.rect ("absent", { 1, 2, 3, 4 }), juce::Rectangle<float> (1, 2, 3, 4));
    // Fewer than four numbers count as no rect at all, so the fallback is used. Extra numbers are
    // ignored, and a rect of zero size is still a rect.
    EXPECT_EQ (m.rect ("three", { 1, 2, 3, 4 }), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_FALSE (m.hasRect ("three"));
    EXPECT_TRUE (m.hasRect ("coneCentreRare"));
    EXPECT_EQ (m.rect ("coneCentreRare", {}), juce::Rectangle<float> (120, 300, 0, 0));
    EXPECT_EQ (m.rect ("long", {}), juce::Rectangle<float> (1, 2, 3, 4));
    // startDegrees from art.json, endDegrees still from common.json.
    const auto angles = m.knobAngles ({});
    // The factor is pi / 180, so -120 degrees is about -2.094 radians.
    EXPECT_FLOAT_EQ (angles.getStart(), -120.0f * 0.017453292f);
    EXPECT_FLOAT_EQ (angles.getEnd(), 150.0f * 0.017453292f);
    EXPECT_EQ (m.glyphOrder ("x"), "AB");
    EXPECT_EQ (m.designSize ({ 7, 8 }), juce::Point<int> (7, 8));
    EXPECT_TRUE (m.lookup ("frames.absent").isVoid());
    // A path steps through objects by key and does not index into arrays.
    EXPECT_TRUE (m.lookup ("layout.knob.0").isVoid());
}

TEST (ArtManifests, CatalogueAngles)
{
    kv::ArtManifest m;
    const auto text = juce::String (R"({"knob": {"startDegrees": -150, "endDegrees": 150}})");
    // The byte count leaves out the terminating zero, so the layer gets the JSON text alone.
    m.addLayer (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    EXPECT_NEAR (m.knobAngles ({}).getStart(), -2.6179938f, 1e-6f);
    EXPECT_NEAR (m.knobAngles ({}).getEnd(), 2.6179938f, 1e-6f);

    kv::ArtManifest reversed;
    const auto backwards = juce::String (R"({"knob": {"startDegrees": 30, "endDegrees": 10}})");
    reversed.addLayer (backwards.toRawUTF8(), (int) backwards.getNumBytesAsUTF8());
    // An end before the start collapses to an empty range, which Knob::setSkin can recognise and
    // ignore.
    EXPECT_EQ (reversed.knobAngles ({}).getLength(), 0.0f);
    // A null pointer adds no layer, whatever size comes with it.
    reversed.addLayer (nullptr, 10);
    EXPECT_EQ (reversed.layers.size(), 1u);
}

TEST (ArtStores, EmptySourcesAndSkins)
{
    // A source with no resources still gives a usable store and a skin of null pictures, which is
    // what the drawn look works from.
    kv::ArtStore empty (kv::ArtSource {});
    EXPECT_TRUE (empty.images.empty());
    EXPECT_TRUE (empty.manifest.layers.empty());
    const auto skin = empty.makeSkin();
    EXPECT_EQ (skin.knob, nullptr);
    EXPECT_EQ (skin.art ("logo"), nullptr);
    EXPECT_EQ (skin.uiScale, 1.0f);

    ArtFixture fixture;
    fixture.add ("panel1x_png", makePng (8, 8, juce::Colours::blue))
        .add ("glyphs2x_png", makePng (82, 6, juce::Colours::white))
        .add ("empty1x_png", juce::MemoryBlock())
        .add ("readme_txt", json ("hello"));
    kv::ArtStore store (fixture.source());
    const auto s = store.makeSkin();
    EXPECT_NE (s.panel, nullptr);
    EXPECT_NE (s.glyphs, nullptr);
    EXPECT_EQ (s.knob, nullptr);
    EXPECT_EQ (store.find ("empty"), nullptr);
    EXPECT_EQ (s.art ("panel"), s.panel);
    // Only panel and glyphs count: an entry without bytes and a text file make no image. A name
    // present only at 2x, such as glyphs, is enough.
    EXPECT_EQ (store.images.size(), 2u);
}

// Both fixtures use the same resource name, so the cache cannot tell them apart by name text.
// Asking twice with one source must return the same object, not an equal copy.
TEST (ArtStores, TheCacheBuildsOneStorePerSource)
{
    ArtFixture a, b;
    a.add ("knob1x_png", makePng (4, 4, juce::Colours::red));
    b.add ("knob1x_png", makePng (4, 4, juce::Colours::green));
    juce::SharedResourcePointer<kv::ArtStoreCache> cache;
    const auto sourceA = a.source();
    auto& first = cache->forSource (sourceA);
    auto& again = cache->forSource (sourceA);
    EXPECT_EQ (&first, &again);
    const auto sourceB = b.source();
    EXPECT_NE (&cache->forSource (sourceB), &first);
}
