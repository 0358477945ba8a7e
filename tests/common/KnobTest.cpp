/*
 * Checks the knob, its value window, the selector and the parser for typed values, mostly against
 * a real parameter tree. SkinFor builds a skin from in-memory art, and the same control is then
 * tried with and without pictures to cover its drawn and art modes. Input is simulated by calling
 * the mouse and key handlers directly, and results are read from the control, the parameter or
 * painted pixels. Several tests are sequences in which each step starts from the value the last
 * one left, so their order matters.
 */
#include "ArtFixture.h"
#include "TestProcessor.h"
#include "kv/Knob.h"

#include <gtest/gtest.h>

using namespace kv_testing;

namespace
{
// A value tree with one float and one choice parameter.
struct Params : TestProcessor
{
    Params() : TestProcessor (layout()) {}
    // Static because it runs to make the base class's argument, before there is an object to call
    // it on.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        // Adds drive to the page choice: 0 to 100 in steps of 0.1, starting at 20. Many expected
        // values below start from that 20.
        auto l = choiceLayout ({ "Rare", "Medium", "Well" });
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "drive", 1 }, "Drive",
                                                            juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 20.0f));
        return l;
    }
};

// Keeps a skin together with the store and the resources it was made from, so the pictures stay
// alive while the skin is in use.
struct SkinFor
{
    ArtFixture fixture;
    std::unique_ptr<kv::ArtStore> store;
    kv::Skin skin;
    SkinFor (std::function<void (ArtFixture&)> fill)
    {
        // The resources must be complete before the store is built, as the store takes its
        // contents from the source at that moment.
        fill (fixture);
        store = std::make_unique<kv::ArtStore> (fixture.source());
        skin = store->makeSkin();
    }
};
} // namespace

TEST (Knobs, DrawnModeWithoutArt)
{
    Params p;
    kv::Knob knob (p.state, "drive", "Drive");
    SkinFor none ([] (ArtFixture&) {});
    knob.setSkin (&none.skin, "knob");
    EXPECT_FALSE (knob.artMode());
    EXPECT_TRUE (knob.nameLabel.isVisible());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 72);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
    knob.setValueWindowEnabled (true);
    // The value window belongs to art mode. In drawn mode the slider's own text box shows the
    // value, so the request has no effect.
    EXPECT_FALSE (knob.valueWindowActive);

    knob.setSize (100, 118);
    // The top 18 pixels go to the name, which leaves a square of 100 for the slider. The value
    // window is centred in the width: (100 - 62) / 2 = 19.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 18, 100, 100));
    EXPECT_EQ (knob.valueWindow.getBounds(), juce::Rectangle<int> (19, 78, 62, 24));
    EXPECT_EQ (knob.slider.getValue(), 20.0);
}

TEST (Knobs, ArtModeSweepAndReadout)
{
    Params p;
    SkinFor art ([] (ArtFixture& f) {
        f.add ("knob1x_png", makePng (20, 20, juce::Colours::white))
            .add ("common_json", json (R"({"knob": {"startDegrees": -150, "endDegrees": 150}})"));
    });
    kv::Knob knob (p.state, "drive", "Drive");
    knob.setSkin (&art.skin, "knob");
    EXPECT_TRUE (knob.artMode());
    EXPECT_TRUE (knob.nameLabel.isVisible()); // no panel: the name is shown
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE (knob.valueWindowActive);
    // The slider wants angles that are not negative, so a full turn is added to both ends: -150
    // becomes 210 degrees and 150 becomes 510. The sweep stays at 300 degrees.
    EXPECT_NEAR (knob.slider.getRotaryParameters().startAngleRadians, 3.6651914f, 1e-5f);
    EXPECT_NEAR (knob.slider.getRotaryParameters().endAngleRadians, 8.9011791f, 1e-5f);

    knob.updateValueText();
    EXPECT_EQ (knob.valueWindow.text, knob.slider.getTextFromValue (20.0));
    knob.setValueWindowEnabled (false);
    EXPECT_FALSE (knob.valueWindowActive);
    EXPECT_FALSE (knob.valueWindow.isVisible());

    SkinFor face ([] (ArtFixture& f) {
        f.add ("blend1x_png", makePng (20, 20, juce::Colours::white))
            .add ("panel1x_png", makePng (20, 20, juce::Colours::black))
            .add ("common_json", json (R"({"knob": {"startDegrees": 30, "endDegrees": 10}})"));
    });
    kv::Knob blend (p.state, "drive", "Blend");
    // Read before the skin is set, to prove that a sweep whose end lies before its start leaves
    // the slider's angles alone.
    const auto before = blend.slider.getRotaryParameters();
    // The second argument names the picture to use, so a knob can wear art other than the one
    // called knob.
    blend.setSkin (&face.skin, "blend");
    EXPECT_FALSE (blend.nameLabel.isVisible()); // the face carries its own lettering
    EXPECT_EQ (blend.slider.getRotaryParameters().startAngleRadians, before.startAngleRadians); // reversed sweep ignored
}

TEST (ValueWindows, TextChangesOnlyWhenNeeded)
{
    kv::ValueWindow w ("Drive");
    w.setText ("42.0", "42 percent");
    EXPECT_EQ (w.getDescription(), "Drive: 42 percent");
    // An empty description falls back to the visible text. It must take effect even though the
    // text itself is the same as before.
    w.setText ("42.0", "");
    EXPECT_EQ (w.getDescription(), "Drive: 42.0");
    EXPECT_EQ (w.text, "42.0");
    w.setSize (62, 24);
    const auto image = paintToImage (62, 24, [&] (juce::Graphics& g) { w.paint (g); });
    EXPECT_NE (image.getPixelAt (2, 12).getAlpha(), 0); // the drawn frame
}

TEST (Selectors, CycleAndStripFrames)
{
    Params p;
    kv::Selector selector ("Page", kv::Selector::Mode::cycle);
    // The items go in before the attachment is made, because the attachment selects the current
    // choice from the items already there. IDs start at 1, as a combo box reserves 0 for no
    // selection.
    selector.addItemList ({ "Rare", "Medium", "Well" }, 1);
    juce::AudioProcessorValueTreeState::ComboBoxAttachment attachment (p.state, "page", selector);
    // The synchronous notification passes the choice on before the call returns, so the parameter
    // can be checked without pumping messages.
    selector.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (p.state.getRawParameterValue ("page")->load(), 2.0f);

    const auto click = [&] (juce::ModifierKeys mods) {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &selector, &selector, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        selector.mouseDown (e);
    };
    // Well is the last item, so advancing from it wraps round to the first.
    click (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (selector.getSelectedItemIndex(), 0);
    EXPECT_EQ (p.state.getRawParameterValue ("page")->load(), 0.0f);
    click (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (selector.getSelectedItemIndex(), 1);
    // A right-click or a control-click opens the list instead of advancing.
    click (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (selector.getSelectedItemIndex(), 1);
    click (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (selector.getSelectedItemIndex(), 1);

    kv::Selector menu ("Page", kv::Selector::Mode::menu);
    menu.addItemList ({ "A", "B" }, 1);
    menu.setSelectedItemIndex (0, juce::dontSendNotification);

    SkinFor strip ([] (ArtFixture& f) {
        f.add ("selector1x_png", makeStrip (30, 10, 3)).add ("common_json", json (R"({"frames": {"selector": 3}})"));
    });
    kv::Selector five ("Five", kv::Selector::Mode::cycle);
    five.addItemList ({ "a", "b", "c", "d", "e" }, 1);
    five.setSkin (&strip.skin, "selector");
    EXPECT_TRUE (five.hasArt());
    // The art carries the lettering, so the combo box's own text is made invisible instead of
    // being drawn over it.
    EXPECT_EQ (five.findColour (juce::ComboBox::textColourId), juce::Colours::transparentBlack);
    five.setSize (30, 10);
    // With five items and three frames, the items past the last frame all show that frame.
    for (int item : { 2, 3, 4 })
    {
        five.setSelectedItemIndex (item, juce::dontSendNotification);
        const auto image = paintToImage (30, 10, [&] (juce::Graphics& g) { five.paint (g); });
        // If the whole strip were painted instead of one cell stretched over the control, x = 15
        // would show cell 1.
        EXPECT_EQ (image.getPixelAt (15, 5), frameColour (2)) << item;
    }
}

// A host's modulation and its mark are drawn just outside the knob, in both
// modes, and nothing of them stays once the host stops.
TEST (Knobs, HostOverlaysDrawAroundTheKnobAndGoAway)
{
    Params p;
    SkinFor none ([] (ArtFixture&) {});
    SkinFor art ([] (ArtFixture& f) { f.add ("knob1x_png", makePng (20, 20, juce::Colours::white)); });
    for (const auto* skin : { &none.skin, &art.skin })
    {
        SCOPED_TRACE (skin == &none.skin ? "drawn" : "art");
        // Declared before the knob, so it is destroyed after it. The knob also lets go of it at
        // the end of each pass.
        kv::LookAndFeel lookAndFeel;
        lookAndFeel.skin = skin;
        kv::Knob knob (p.state, "drive", "Drive");
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSkin (skin, "knob");
        knob.setSize (120, 138);
        const auto snapshot = [&] { return knob.slider.createComponentSnapshot (knob.slider.getLocalBounds()); };
        // The reference picture without overlays. Each overlay has to change it and then, once
        // removed, give it back pixel for pixel.
        const auto plain = snapshot();
        // Compares every pixel over the size of the first image, so both snapshots must come from
        // the same slider size.
        const auto differs = [] (const juce::Image& a, const juce::Image& b) {
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        return true;
            return false;
        };

        knob.setModulatedValue (0.8);
        ASSERT_TRUE (knob.modulatedValue().has_value());
        EXPECT_DOUBLE_EQ (*knob.modulatedValue(), 0.8);
        EXPECT_TRUE (differs (plain, snapshot()));
        // An empty optional, not a value such as zero, means that no modulation is shown.
        knob.setModulatedValue (std::nullopt);
        EXPECT_FALSE (differs (plain, snapshot()));

        knob.setHostMark (juce::Colour (0xff00c0ff));
        const auto marked = snapshot();
        int markPixels = 0;
        for (int y = 0; y < marked.getHeight(); ++y)
            for (int x = 0; x < marked.getWidth(); ++x)
                markPixels += marked.getPixelAt (x, y) == juce::Colour (0xff00c0ff) ? 1 : 0;
        // Only pixels of exactly the mark's colour are counted. Smoothed edge pixels are blends
        // and do not match, so more than four means a solid mark.
        EXPECT_GT (markPixels, 4);
        // A transparent colour stands for no mark.
        knob.setHostMark (juce::Colours::transparentBlack);
        EXPECT_FALSE (differs (plain, snapshot()));
        knob.setLookAndFeel (nullptr);
    }
}

namespace
{
// Builds a pointer event in the dial's own coordinates. The press position is passed separately
// and must stay the same through a drag, since it tells the handler where the gesture began.
juce::MouseEvent pointerAt (kv::Dial& dial, juce::Point<float> at, juce::ModifierKeys mods, juce::Point<float> downAt)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &dial, &dial,
             juce::Time::getCurrentTime(), downAt, juce::Time::getCurrentTime(), 1, false };
}
} // namespace

// Shift slows a drag to a tenth, taking over from where the drag stands; the
// full range takes the same number of knob diameters at any size.
TEST (Knobs, ShiftDragsFineAndTheDragFollowsTheKnobsSize)
{
    Params p;
    kv::Knob knob (p.state, "drive", "Drive");
    for (const int size : { 84, 168 })
    {
        SCOPED_TRACE (size);
        // The extra 18 pixels are taken by the name, which leaves the slider square at the size
        // under test.
        knob.setBounds (0, 0, size, size + 18);
        // The parameter is shared by both passes, and the first one leaves it at about 41, so it
        // is put back to 20.
        knob.slider.setValue (20.0, juce::sendNotificationSync);
        // The pointer travel, in pixels, that covers the whole range. It doubles with the knob's
        // size, so both passes expect the same values.
        const float range = kv::Knob::dragDiameters * (float) std::min (knob.slider.getWidth(), knob.slider.getHeight());
        const juce::ModifierKeys button (juce::ModifierKeys::leftButtonModifier);
        const juce::ModifierKeys shifted (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
        const juce::Point<float> start (40.0f, 40.0f);
        knob.slider.mouseDown (pointerAt (knob.slider, start, button, start));
        // A tenth of the range upwards at full speed, then the same pointer travel again with Shift.
        const juce::Point<float> tenth (start.x, start.y - 0.1f * range);
        knob.slider.mouseDrag (pointerAt (knob.slider, tenth, button, start));
        // A tenth of the 0 to 100 range is 10, added to the starting 20. The tolerance leaves room
        // for the 0.1 step.
        EXPECT_NEAR (knob.slider.getValue(), 30.0, 0.2);
        const juce::Point<float> further (start.x, tenth.y - 0.1f * range);
        knob.slider.mouseDrag (pointerAt (knob.slider, further, shifted, start));
        // The same travel with Shift is worth 10 / 10 = 1.
        EXPECT_NEAR (knob.slider.getValue(), 31.0, 0.2);
        // Shift let go: full speed again from there, no jump.
        const juce::Point<float> last (start.x, further.y - 0.1f * range);
        knob.slider.mouseDrag (pointerAt (knob.slider, last, button, start));
        // Another 10 on top of 31. A value worked out from the whole distance since the press
        // would jump to 50 here.
        EXPECT_NEAR (knob.slider.getValue(), 41.0, 0.2);
        knob.slider.mouseUp (pointerAt (knob.slider, last, button, start));
    }
}

// The keyboard moves a focused knob in steps of the range, each step one
// gesture for the host.
TEST (Knobs, KeysMoveTheValueInGestures)
{
    Params p;
    kv::Knob knob (p.state, "drive", "Drive");
    knob.setBounds (0, 0, 100, 118);
    auto* drive = p.state.getParameter ("drive");
    GestureCounter gestures;
    drive->addListener (&gestures);
    const auto plain = [&] { return (double) p.state.getRawParameterValue ("drive")->load(); };
    const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier);
    // An arrow key moves 1 of the 100, Shift makes that 0.1, and the page keys move 10. Home and
    // End go to the limits. Each expected value builds on the row before it, so rows cannot be
    // reordered or removed alone.
    const struct
    {
        int key;
        juce::ModifierKeys mods;
        double expected;
    } steps[] = {
        { juce::KeyPress::upKey, none, 21.0 },    { juce::KeyPress::rightKey, none, 22.0 },
        { juce::KeyPress::downKey, shift, 21.9 }, { juce::KeyPress::leftKey, none, 20.9 },
        { juce::KeyPress::pageUpKey, none, 30.9 }, { juce::KeyPress::pageDownKey, none, 20.9 },
        { juce::KeyPress::endKey, none, 100.0 },  { juce::KeyPress::upKey, none, 100.0 },
        { juce::KeyPress::homeKey, none, 0.0 },   { juce::KeyPress::downKey, shift, 0.0 },
    };
    int n = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (n);
        EXPECT_TRUE (knob.slider.keyPressed (juce::KeyPress (s.key, s.mods, 0)));
        EXPECT_NEAR (plain(), s.expected, 1.0e-3);
        ++n;
        // Begins and ends must both match the number of keys pressed. This includes a key pressed
        // at a limit, which is still handled and still makes one gesture although the value stays
        // put.
        EXPECT_EQ (gestures.begins, n);
        EXPECT_EQ (gestures.ends, n);
    }
    // Other keys are reported as not handled, so they can go on to whoever else wants them.
    EXPECT_FALSE (knob.slider.keyPressed (juce::KeyPress ('x')));
    // The counter is destroyed before the processor, so the parameter must not be left holding a
    // pointer to it.
    drive->removeListener (&gestures);

    // What a readout shows: name, value and unit.
    p.state.getParameter ("drive")->setValueNotifyingHost (0.42f);
    // 0.42 of the range is 42, shown with the one decimal of the 0.1 step. This parameter was
    // given no unit, so none follows.
    EXPECT_EQ (knob.readoutText(), "Drive 42.0");
}

TEST (Knobs, TypedValuesInTheParametersUnits)
{
    // A plain decimal number is accepted, with an optional sign, a point or a comma, spaces around
    // it and the unit at most once. Everything else gives no value, including forms that general
    // number parsers take, such as 1e2, 0x10, nan and inf, and text that only begins with a
    // number, such as 42abc.
    const struct
    {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        { "42", 42.0f }, { "42 %", 42.0f }, { "42%", 42.0f }, { " 42.5 ", 42.5f }, { "-3", -3.0f }, { "+7", 7.0f }, { ".5", 0.5f },
        { "42,5", 42.5f }, { "1e2", std::nullopt }, { "0x10", std::nullopt }, { "1.2.3", std::nullopt },
        { "", std::nullopt }, { "abc", std::nullopt }, { "42abc", std::nullopt }, { "%", std::nullopt },
        { "nan", std::nullopt }, { "inf", std::nullopt }, { "4 2", std::nullopt }, { ".", std::nullopt },
        { "-", std::nullopt }, { "42 %%", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::parseTypedValue (c.text, "%"), c.value) << c.text;
}
