/*
 * Checks the button group, the lamp and the lane without opening a window. Button groups are
 * tested against a real parameter in both directions, with pumpMessages between an action and its
 * check because clicks and attachment updates arrive as messages. Lamps and lanes are painted into
 * an image and judged by single pixels, chosen from the layout arithmetic.
 */
#include "ArtFixture.h"
#include "TestProcessor.h"
#include "kv/Buttons.h"
#include "kv/Indicators.h"

#include <gtest/gtest.h>

using namespace kv_testing;

namespace
{
// Supplies one three-way choice parameter, which the tests reach under the ID page.
struct ChoiceProcessor : TestProcessor
{
    ChoiceProcessor() : TestProcessor (choiceLayout ({ "Rare", "Medium", "Well" })) {}
};
} // namespace

TEST (ButtonGroups, RadioButtonsFollowAndSetTheParameter)
{
    ChoiceProcessor p;
    kv::ButtonGroup group (p.state, "page", "Page");
    ASSERT_EQ (group.buttons.size(), 3);
    EXPECT_EQ (group.buttons[1]->getButtonText(), "Medium");
    EXPECT_EQ (group.buttons[1]->getDescription(), "Page: Medium");
    EXPECT_TRUE (group.buttons[0]->getToggleState());

    // The host side speaks in normalised values: with three choices, index 1 is 1 / 2. The raw
    // value read further down is the index itself.
    p.state.getParameter ("page")->setValueNotifyingHost (0.5f); // Medium
    pumpMessages();
    EXPECT_FALSE (group.buttons[0]->getToggleState());
    EXPECT_TRUE (group.buttons[1]->getToggleState());

    // triggerClick only posts the click, so nothing has changed until the messages are pumped.
    group.buttons[2]->triggerClick();
    pumpMessages();
    EXPECT_EQ (p.state.getRawParameterValue ("page")->load(), 2.0f);
    EXPECT_TRUE (group.buttons[2]->getToggleState());
    EXPECT_FALSE (group.buttons[1]->getToggleState());

    kv::ButtonGroup second (p.state, "page", "Page");
    // Each new group takes the next radio ID, so groups that share a parent do not switch each
    // other's buttons off. The exact + 1 holds only while no other group is built between these
    // two.
    EXPECT_EQ (second.buttons[0]->getRadioGroupId(), group.buttons[0]->getRadioGroupId() + 1);
    EXPECT_GE (group.buttons[0]->getRadioGroupId(), kv::ButtonGroup::firstRadioGroupId);
}

TEST (ButtonGroups, LayoutSpreadsTheRemainder)
{
    ChoiceProcessor p;
    kv::ButtonGroup group (p.state, "page", "Page");
    group.setSize (300, 40);
    EXPECT_EQ (group.buttons[1]->getBounds(), juce::Rectangle<int> (100, 0, 100, 40));
    // A group taller than wide stacks its buttons without being told to.
    group.setSize (40, 300);
    EXPECT_EQ (group.buttons[2]->getBounds(), juce::Rectangle<int> (0, 200, 40, 100));
    group.setSize (300, 40);
    group.setVertical (true);
    // setVertical lays the buttons out again at once: 40 / 3 gives the first 13 pixels, and the 27
    // left over two gives 13 again.
    EXPECT_EQ (group.buttons[1]->getBounds().getHeight(), 13);

    // An unknown parameter ID gives a group without buttons, and every later call on it must still
    // be harmless.
    kv::ButtonGroup empty (p.state, "missing", "None");
    EXPECT_EQ (empty.buttons.size(), 0);
    empty.setSize (100, 40);
    empty.showParameterValue (1.0f);
    empty.setSkin (nullptr);
}

TEST (ButtonGroups, SevenButtonsIn100Pixels)
{
    TestProcessor proc (choiceLayout ({ "a", "b", "c", "d", "e", "f", "g" }, "c"));
    kv::ButtonGroup group (proc.state, "c", "C");
    group.setSize (100, 40);
    // Each width is the space left divided by the buttons left, rounded down. Five times that is
    // 14, then 30 / 2 and 15 / 1 give 15, so the widths add up to exactly 100.
    const int expected[] = { 14, 14, 14, 14, 14, 15, 15 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (group.buttons[i]->getWidth(), expected[i]) << i;
}

TEST (Lamps, FramesAndDrawnStates)
{
    ArtFixture fixture;
    fixture.add ("lamp1x_png", makeStrip (30, 10, 3)).add ("common_json", json (R"({"frames": {"lamp": 3}})"));
    kv::ArtStore store (fixture.source());
    const auto skin = store.makeSkin();
    kv::Lamp lamp ("Clip");
    lamp.skin = &skin;
    lamp.setSize (10, 10);
    lamp.setState (kv::Lamp::State::active, "hot");
    EXPECT_EQ (lamp.getDescription(), "Clip: hot");
    auto image = paintToImage (10, 10, [&] (juce::Graphics& g) { lamp.paint (g); });
    // The active state shows the last of the three cells.
    EXPECT_EQ (image.getPixelAt (5, 5), frameColour (2));

    kv::Lamp drawn ("Clip");
    drawn.setSize (20, 20);
    drawn.setState (kv::Lamp::State::active, "");
    // The spoken description follows the text, not the state: an empty text reads as off even
    // while the lamp is active.
    EXPECT_EQ (drawn.getDescription(), "Clip: off");
    image = paintToImage (20, 20, [&] (juce::Graphics& g) { drawn.paint (g); });
    const auto centre = image.getPixelAt (10, 10);
    EXPECT_NEAR (centre.getRed(), kv::colours::accent.getRed(), 2);
    EXPECT_NEAR (centre.getGreen(), kv::colours::accent.getGreen(), 2);
    EXPECT_NEAR (centre.getBlue(), kv::colours::accent.getBlue(), 2);
    EXPECT_GT (image.getPixelAt (1, 10).getAlpha(), 0); // the glow reaches beyond the lamp
}

TEST (Lanes, BarsMarksAndThresholds)
{
    kv::Lane lane ("Level");
    lane.setSize (100, 50);
    lane.bipolar = true;
    lane.setValue (0.25f, "");
    // Inner width 78 from x = 11: the bar runs from a quarter (30.5) to the middle (50).
    auto image = paintToImage (100, 50, [&] (juce::Graphics& g) { lane.paint (g); });
    EXPECT_EQ (image.getPixelAt (40, 25), kv::colours::accent);
    EXPECT_NE (image.getPixelAt (60, 25), kv::colours::accent);
    EXPECT_NE (image.getPixelAt (25, 25), kv::colours::accent);

    lane.setValue (0.5f, "");
    lane.setDescription ("unchanged");
    lane.setValue (0.5005f, "");
    // A step of 0.0005 with unchanged text is dropped and the old value stays. The same step with
    // a new text gets through to the description.
    EXPECT_EQ (lane.value, 0.5f);
    lane.setValue (0.5005f, "half");
    EXPECT_EQ (lane.getDescription(), "Level: half");

    lane.setMark (4, 0.5f, juce::Colours::red, "x");
    lane.setMark (0, 1.2f, juce::Colours::red, "end");
    EXPECT_EQ (lane.marks[0].position, 1.0f);
    image = paintToImage (100, 50, [&] (juce::Graphics& g) { lane.paint (g); });
    // The position was clamped from 1.2 to 1, which falls at 11 + 78 = 89. Near the top edge the
    // mark stands clear of the bar.
    EXPECT_EQ (image.getPixelAt (89, 2), juce::Colours::red);
    lane.clearMarks();
    EXPECT_FALSE (lane.marks[0].visible);

    kv::DevReadout dev;
    EXPECT_FALSE (dev.isVisible());
}
