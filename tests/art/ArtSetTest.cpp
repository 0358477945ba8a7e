// The compiled-in face art: every picture at three scales, sized from its
// rect, every layout key, and generated from the current sources.
#include <KVArt.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
const juce::StringArray pages { "Rare", "Medium", "Well" };
// Counts of numbered pictures per page. A page left out has none: Well has no drips and Rare no
// smoke.
const std::map<juce::String, int> drips { { "Rare", 7 }, { "Medium", 11 } };
const std::map<juce::String, int> smokes { { "Medium", 4 }, { "Well", 5 } };

// Parsed afresh on each call. Text that is not valid JSON gives a void var, whose lookups find
// nothing, so rectOf then returns its negative rect.
juce::var manifest()
{
    int size = 0;
    const char* data = KVArt::getNamedResource ("art_json", size);
    return juce::JSON::parse (juce::String::fromUTF8 (data, size));
}

// Every picture of the face, with the manifest rect that gives its size.
std::map<juce::String, juce::String> expectedImages()
{
    // The key is the resource name without its scale suffix, the value the layout key. They differ
    // where several pictures share a rect: the twelve mouth frames of a page all use that page's
    // one mouth rect. The total is 6 single pictures, 35 for each of three pages, 12 warm mouths,
    // 36 drips, 9 smokes, 3 flames and 4 sparks: 175.
    std::map<juce::String, juce::String> images { { "panel", "content" }, { "pageMedium", "content" }, { "pageWell", "content" },
                                                  { "knob", "knob" }, { "blend", "blend" }, { "warmRare", "warmRare" } };
    for (const auto& P : pages)
    {
        for (const char* base : { "behind", "cable", "coalsA", "coalsB", "coalsC", "cone", "glistenA", "glistenB", "glistenC",
                                  "indicator", "transformer", "valveDim", "valveHot" })
            images[base + P] = base + P;
        for (int k = 0; k < 12; ++k)
            images["mouth" + P + juce::String (k)] = "mouth" + P;
        for (int k = 0; k < 6; ++k)
            images["flap" + P + juce::String (k)] = "flap" + P + juce::String (k);
        for (int e = 0; e < 2; ++e)
            for (const char* base : { "eye", "pupil" })
                images[base + P + juce::String (e)] = base + P + juce::String (e);
    }
    // The warm mouths have no rect of their own; they lie over the Rare page's mouth and must
    // match its size.
    for (int k = 0; k < 12; ++k)
        images["mouthWarm" + juce::String (k)] = "mouthRare";
    for (const auto& [P, n] : drips)
        for (int j = 0; j < n; ++j)
            for (const char* base : { "drip", "dripBehind" })
                images[base + P + juce::String (j)] = base + P + juce::String (j);
    for (const auto& [P, n] : smokes)
        for (int k = 0; k < n; ++k)
            images["smoke" + P + juce::String (k)] = "smoke" + P + juce::String (k);
    for (int f = 0; f < 3; ++f)
        images["flameWell" + juce::String (f)] = "flameWell" + juce::String (f);
    for (int s = 0; s < 4; ++s)
        images["spark" + juce::String (s)] = "spark" + juce::String (s);
    return images;
}

juce::Point<int> pngSize (const char* data, int size)
{
    // A PNG has an 8-byte signature, then the header chunk's length and type, 4 bytes each, so
    // width and height are big-endian numbers at bytes 16 and 20. Shorter data gives 0 by 0, which
    // matches no picture's rect.
    if (data == nullptr || size < 24)
        return {};
    const auto* b = reinterpret_cast<const juce::uint8*> (data);
    return { (int) juce::ByteOrder::bigEndianInt (b + 16), (int) juce::ByteOrder::bigEndianInt (b + 20) };
}

juce::Rectangle<float> rectOf (const juce::var& layout, const juce::String& key)
{
    const auto* a = layout[juce::Identifier (key)].getArray();
    // A missing or malformed entry gets a negative size, not zero, because zero is the valid size
    // of a point key. Callers detect it by checking the width.
    if (a == nullptr || a->size() != 4)
        return { -1.0f, -1.0f, -1.0f, -1.0f };
    return { (float) (*a)[0], (float) (*a)[1], (float) (*a)[2], (float) (*a)[3] };
}
} // namespace

TEST (ArtSet, ResourceListHoldsTheProductsFilesThenTheCatalogues)
{
    // 531 is the manifest, 175 pictures at three scales (525) and the catalogue's five files,
    // which therefore start at index 526. Adding a picture changes all of these numbers.
    ASSERT_EQ (KVArt::namedResourceListSize, 531);
    EXPECT_STREQ (KVArt::namedResourceList[0], "art_json");
    const char* catalogue[] = { "charset_json", "common_json", "logo1x_png", "logo2x_png", "logo3x_png" };
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ (KVArt::namedResourceList[526 + i], catalogue[i]);
    // The order is checked on the original file names, not the resource names. Strictly less also
    // rules out duplicates; the catalogue's files stand outside this order.
    for (int i = 1; i < 526; ++i)
        EXPECT_LT (juce::String (KVArt::originalFilenames[i - 1]).compare (KVArt::originalFilenames[i]), 0) << i;
}

TEST (ArtSet, EveryPictureAtThreeScalesSizedByItsRect)
{
    const auto layout = manifest()["layout"];
    const auto images = expectedImages();
    EXPECT_EQ (images.size(), 175u);
    for (const auto& [name, rectKey] : images)
    {
        const auto r = rectOf (layout, rectKey);
        // Stops the test here, as the size checks below mean nothing without a rect.
        ASSERT_GT (r.getWidth(), 0.0f) << rectKey;
        for (int n = 1; n <= 3; ++n)
        {
            const auto resource = name + juce::String (n) + "x_png";
            int size = 0;
            const char* data = KVArt::getNamedResource (resource.toRawUTF8(), size);
            ASSERT_NE (data, nullptr) << resource;
            const auto px = pngSize (data, size);
            // The rect is scaled before rounding: the knob's 71.45 gives 71, 143 and 214 pixels,
            // where rounding first would give 142 at the second scale.
            EXPECT_EQ (px.x, juce::roundToInt (n * r.getWidth())) << resource;
            EXPECT_EQ (px.y, juce::roundToInt (n * r.getHeight())) << resource;
        }
    }
}

TEST (ArtSet, LayoutKeysByFamily)
{
    const auto json = manifest();
    EXPECT_EQ ((int) json["design"]["width"], 560);
    EXPECT_EQ ((int) json["design"]["height"], 560);
    const auto layout = json["layout"];
    // This pointer is borrowed; the layout variable keeps the object alive through the loop below.
    auto* object = layout.getDynamicObject();
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getProperties().size(), 398);

    EXPECT_EQ (rectOf (layout, "content"), juce::Rectangle<float> (0, 0, 560, 560));
    EXPECT_EQ (rectOf (layout, "knob"), juce::Rectangle<float> (234.0f, 89.31f, 71.45f, 71.45f));
    EXPECT_EQ (rectOf (layout, "blend"), juce::Rectangle<float> (329.1f, 254.6f, 35.7f, 35.7f));
    EXPECT_EQ (rectOf (layout, "logo"), juce::Rectangle<float> (500, 500, 44, 44));

    // Keys are matched by their full family prefix, so cableRoot counts as a point while
    // cableRare, a picture's rect, does not.
    const juce::StringArray pointFamilies { "emberSpot", "sizzleSpot", "cableRoot", "cableFar", "coneCentre", "flapPivot", "flameBaseWell" };
    std::map<juce::String, int> points;
    for (const auto& property : object->getProperties())
    {
        const auto key = property.name.toString();
        const auto r = rectOf (layout, key);
        ASSERT_GE (r.getWidth(), 0.0f) << key;
        // contains() leaves out the far edges, so a position at 560 fails even for a point, while
        // a right or bottom edge may be exactly 560.
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, 560, 560).contains (r.getPosition())) << key;
        EXPECT_LE (r.getRight(), 560.0f) << key;
        EXPECT_LE (r.getBottom(), 560.0f) << key;
        for (const auto& family : pointFamilies)
            if (key.startsWith (family))
            {
                ++points[family];
                EXPECT_TRUE (r.getWidth() == 0.0f && r.getHeight() == 0.0f) << key;
            }
    }
    const std::map<juce::String, int> expected { { "emberSpot", 108 }, { "sizzleSpot", 120 }, { "cableRoot", 3 }, { "cableFar", 3 },
                                                 { "coneCentre", 3 }, { "flapPivot", 18 }, { "flameBaseWell", 3 } };
    // Comparing whole maps also catches a family with no keys at all, since it never gets an entry
    // in points.
    EXPECT_EQ (points, expected);

    // Rects of pictures cut from the drawing lie on whole design pixels.
    for (const auto& [name, rectKey] : expectedImages())
    {
        // The knob and blend have fractional rects, such as 71.45 wide, so the whole-pixel rule
        // leaves them out.
        if (rectKey == "knob" || rectKey == "blend")
            continue;
        const auto r = rectOf (layout, rectKey);
        EXPECT_EQ (r, r.toNearestInt().toFloat()) << rectKey;
    }
    // The eye whites are not among the expected pictures, so their rects are checked here; a
    // missing key has width -1 and fails.
    for (int e = 0; e < 2; ++e)
        for (const auto& P : pages)
            EXPECT_GT (rectOf (layout, "eyeWhite" + P + juce::String (e)).getWidth(), 0.0f);
}

TEST (ArtSet, MadeFromTheCurrentSources)
{
    const auto comments = manifest()["_comment"];
    juce::String recorded;
    // The hash is the text after the line's last space. With no such line it stays empty and the
    // comparison below fails.
    for (const auto& line : *comments.getArray())
        if (line.toString().startsWith ("sources sha256 "))
            recorded = line.toString().fromLastOccurrenceOf (" ", false, false);
    EXPECT_EQ (recorded, ART_SOURCES_HASH) << "run tools/art/render.mjs after changing the art sources";
}
