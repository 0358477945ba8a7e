/*
 * Checks how value text, knobs, buttons and toggles are drawn, with strip art and without it.
 * Where there is art, the fixture makes strips whose frames differ in colour, the store turns them
 * into a skin, and the drawing goes into an image from which single pixels are read: the colour
 * found tells which frame was picked. Art and JSON go into the fixture before its source is handed
 * to the store. Drawing without a skin covers the fallbacks, font text and a drawn knob.
 */
#include "ArtFixture.h"
#include "kv/LookAndFeel.h"

#include <gtest/gtest.h>

using namespace kv_testing;

namespace
{
// A character's position here is its cell in the sheet: '0' to '9' are 0 to 9, '.' is 10, '%' 13,
// the space 14, and 'A' to 'Z' 15 to 40. The length has to match the 41 cells given to makeStrip
// and tried in cellAt.
const juce::String catalogueOrder ("0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// A 41-cell sheet, 1640 x 60: cell i is filled with frameColour (i).
struct GlyphSkin
{
    ArtFixture fixture;
    // Held by pointer so that it can be built in the constructor body, once the fixture is filled.
    std::unique_ptr<kv::ArtStore> store;
    kv::Skin skin;

    explicit GlyphSkin (bool withOrder)
    {
        fixture.add ("glyphs1x_png", makeStrip (1640, 60, 41));
        if (withOrder)
            fixture.add ("common_json", json (R"({"glyphs": {"order": ")" + catalogueOrder + R"("}})"));
        store = std::make_unique<kv::ArtStore> (fixture.source());
        skin = store->makeSkin();
    }
};

// Which cell of the sheet was drawn at x (the cell index is in the colour), or -1.
int cellAt (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    if (c.getAlpha() == 0)
        return -1;
    for (int i = 0; i < 41; ++i)
        if (c == frameColour (i))
            return i;
    // Painted, but in no cell's exact colour; kept apart from -1 so that a wrong colour does not
    // pass for a blank cell.
    return -2;
}
} // namespace

TEST (GlyphReadout, GlyphsFillTheHeightAndJustify)
{
    GlyphSkin g (true);
    float width = 0.0f;
    const auto image = paintToImage (400, 40, [&] (juce::Graphics& gr) {
        width = kv::drawValueText (gr, g.skin, "12.5", { 100, 0, 200, 30 }, juce::Justification::centredRight, 1.0f,
                                   juce::Colours::red);
    });
    EXPECT_FLOAT_EQ (width, 80.0f); // 4 glyphs of 20 x 30 (cells are 40 x 60)
    // The 80 px of text end at the area's right edge, x = 300, so they start at 220: 219 is just
    // outside, and 230, 250, 270 and 290 are the middles of the cells.
    EXPECT_EQ (cellAt (image, 219, 15), -1);
    EXPECT_EQ (cellAt (image, 230, 15), 1);  // '1'
    EXPECT_EQ (cellAt (image, 250, 15), 2);  // '2'
    EXPECT_EQ (cellAt (image, 270, 15), 10); // '.'
    EXPECT_EQ (cellAt (image, 290, 15), 5);  // '5'

    const auto centred = paintToImage (400, 40, [&] (juce::Graphics& gr) {
        kv::drawValueText (gr, g.skin, "db", { 0, 0, 400, 30 }, juce::Justification::centred, 1.0f, juce::Colours::red);
    });
    // Two glyphs make 40 px, which centred in 400 start at 180.
    EXPECT_EQ (cellAt (centred, 190, 15), catalogueOrder.indexOfChar ('D')); // lower case uses the capitals
    EXPECT_EQ (cellAt (centred, 210, 15), catalogueOrder.indexOfChar ('B'));
}

TEST (GlyphReadout, MissingCharactersLeaveBlankCells)
{
    GlyphSkin withOrder (true), defaultOrder (false);
    const auto draw = [] (const kv::Skin& skin) {
        return paintToImage (200, 30, [&] (juce::Graphics& gr) {
            kv::drawValueText (gr, skin, "5%5", { 0, 0, 200, 30 }, juce::Justification::left, 1.0f, juce::Colours::red);
        });
    };
    const auto a = draw (withOrder.skin);
    EXPECT_EQ (cellAt (a, 25, 15), 13); // '%' is cell 13 of the catalogue's order
    // With the default 14-cell order each glyph is 58.5 px wide here and '%' is absent: a blank cell.
    const auto b = draw (defaultOrder.skin);
    // Only blank or not blank is asked here: a default cell is 1640 / 14, about 117 px of the
    // sheet, and so spans several 40 px colours, which makes cellAt's index useless as a glyph
    // number.
    EXPECT_NE (cellAt (b, 30, 15), -1);
    EXPECT_EQ (cellAt (b, 88, 15), -1);
    EXPECT_NE (cellAt (b, 146, 15), -1);
}

TEST (GlyphReadout, FallsBackToTheFont)
{
    kv::Skin none;
    float width = 0.0f;
    const auto image = paintToImage (100, 30, [&] (juce::Graphics& gr) {
        width = kv::drawValueText (gr, none, "88", { 0, 0, 100, 30 }, juce::Justification::centred, 1.0f, juce::Colours::red);
    });
    // Without a glyph sheet the width returned is the whole area's, not the text's.
    EXPECT_EQ (width, 100.0f);
    bool red = false;
    for (int x = 0; x < 100 && ! red; ++x)
        for (int y = 0; y < 30 && ! red; ++y)
            red = image.getPixelAt (x, y).getRed() > 128;
    EXPECT_TRUE (red);

    // With a sheet present, empty text must draw nothing at all; steps of 7 px cannot miss a 20 px
    // glyph.
    GlyphSkin g (true);
    const auto empty = paintToImage (100, 30, [&] (juce::Graphics& gr) {
        kv::drawValueText (gr, g.skin, "", { 0, 0, 100, 30 }, juce::Justification::centred, 1.0f, juce::Colours::red);
    });
    for (int x = 0; x < 100; x += 7)
        EXPECT_EQ (empty.getPixelAt (x, 15).getAlpha(), 0);
}

TEST (LookAndFeelArt, KnobStripsButtonsAndToggles)
{
    ArtFixture fixture;
    fixture.add ("knob1x_png", makeStrip (64 * 10, 10, 64))
        .add ("button1x_png", makeStrip (30, 10, 3))
        .add ("toggle1x_png", makeStrip (20, 10, 2))
        .add ("common_json", json (R"({"frames": {"knob": 64, "button": 3, "toggle": 2}})"));
    kv::ArtStore store (fixture.source());
    const auto skin = store.makeSkin();
    kv::LookAndFeel lf;
    // The look-and-feel holds a plain pointer, so the skin has to live as long as it is drawn
    // with.
    lf.skin = &skin;

    juce::Slider slider;
    slider.setBounds (0, 0, 112, 112);
    const auto knob = paintToImage (112, 112, [&] (juce::Graphics& g) {
        lf.drawRotarySlider (g, 0, 0, 112, 112, 0.5f, 0.0f, 1.0f, slider);
    });
    EXPECT_EQ (knob.getPixelAt (56, 56), frameColour (32)); // round (63 x 0.5)

    slider.setEnabled (false);
    const auto veiled = paintToImage (112, 112, [&] (juce::Graphics& g) {
        lf.drawRotarySlider (g, 0, 0, 112, 112, 0.5f, 0.0f, 1.0f, slider);
    });
    // Only a difference is asked for, so the veil's exact colour is free to change.
    EXPECT_NE (veiled.getPixelAt (56, 56), frameColour (32));

    juce::TextButton button ("b");
    button.setBounds (0, 0, 32, 12);
    const auto frameFor = [&] (bool on, bool highlighted, bool down) {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = paintToImage (32, 12, [&] (juce::Graphics& g) {
            lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        });
        return image.getPixelAt (16, 6);
    };
    EXPECT_EQ (frameFor (false, false, false), frameColour (0));
    EXPECT_EQ (frameFor (false, true, false), frameColour (2)); // hover frame of a 3-frame strip
    // Toggled on goes before hover, and a pressed button shares the toggled-on frame.
    EXPECT_EQ (frameFor (true, true, false), frameColour (1));
    EXPECT_EQ (frameFor (false, false, true), frameColour (1));

    juce::ToggleButton toggle ("t");
    toggle.setBounds (0, 0, 20, 10);
    const auto toggleImage = paintToImage (20, 10, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });
    EXPECT_EQ (toggleImage.getPixelAt (2, 1), frameColour (0)); // a 2-frame strip has no hover frame
}

TEST (LookAndFeelArt, DrawnKnobWithoutArt)
{
    kv::LookAndFeel lf;
    juce::Slider slider;
    // No skin is set and the slider has no bounds, so the size comes from the arguments alone.
    const auto image = paintToImage (100, 100, [&] (juce::Graphics& g) {
        lf.drawRotarySlider (g, 0, 0, 100, 100, 1.0f, -2.0f, 2.0f, slider);
    });
    EXPECT_EQ (image.getPixelAt (50, 50), kv::colours::panel); // the cap
    EXPECT_EQ (lf.findColour (juce::Slider::rotarySliderFillColourId), kv::colours::accent);
    EXPECT_EQ (kv::LookAndFeel::titleFont (16.0f).isBold(), true);
    EXPECT_EQ (kv::LookAndFeel::bodyFont (12.0f).getHeight(), 12.0f);
}
