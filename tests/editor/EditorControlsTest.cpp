// The editor's controls as a professional expects them: a readout by the knob,
// typed values, the keyboard, and one menu at a time.
#include "common/ArtFixture.h"
#include "common/TestProcessor.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include "EditorProbe.h"

namespace
{
using kv_testing::contrast;
using kv_testing::GestureCounter;

juce::MouseEvent rightClickOn (juce::Component& target, juce::Component& editor, juce::Time when)
{
    const juce::ModifierKeys mods (juce::ModifierKeys::rightButtonModifier);
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &target,
             when, {}, when, 1, false };
}

// Both editors: the face and the plain one.
struct Editors : ::testing::TestWithParam<bool>
{
    BrandleProcessor processor;
    std::unique_ptr<BrandleEditor> editor = GetParam() ? std::make_unique<BrandleEditor> (processor)
                                                       : std::make_unique<BrandleEditor> (processor, kv::ArtSource {});
    BrandleEditorProbe probe { *editor };
    double now = 0.0;
    std::vector<juce::String> menuItems;
    std::function<void (int)> choose;
    int menusShown = 0;
    juce::Component* menuAnchor = nullptr;

    void SetUp() override
    {
        ASSERT_EQ (editor->hasFace(), GetParam());
        editor->clock = [this] { return now; };
        editor->presentMenu = [this] (juce::PopupMenu menu, juce::Component* anchor, std::function<void (int)> chosen) {
            ++menusShown;
            menuAnchor = anchor;
            menuItems.clear();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                menuItems.push_back (it.getItem().text);
            choose = std::move (chosen);
        };
    }
};
} // namespace

INSTANTIATE_TEST_SUITE_P (BothEditors, Editors, ::testing::Values (true, false),
                          [] (const auto& p) { return p.param ? "Face" : "Plain"; });

// Hovering a knob shows its value with its unit by the knob, inside the
// window at any size, legible, and gone shortly after the pointer leaves.
TEST_P (Editors, AReadoutShowsTheValueWhileTheKnobIsHovered)
{
    processor.setPlain ("drive", 42.0f);
    auto& bubble = probe.readout();
    for (const int size : { 560, 1400 })
    {
        SCOPED_TRACE (size);
        editor->setSize (size, size);
        EXPECT_FALSE (bubble.isVisible());
        const juce::MouseEvent enter (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &probe.drive().slider, &probe.drive().slider, juce::Time(), {}, juce::Time(), 0, false);
        probe.drive().mouseEnter (enter);
        editor->followHost();
        ASSERT_TRUE (bubble.isVisible());
        EXPECT_EQ (bubble.text, "Drive 42.0 %");
        EXPECT_TRUE (editor->getLocalBounds().contains (bubble.getBounds()));
        EXPECT_FALSE (bubble.getBounds().intersects (probe.drive().slider.getBounds() + probe.drive().getPosition()));
        EXPECT_GE (bubble.getHeight(), juce::roundToInt (13.0f * (float) size / 560.0f));
        EXPECT_GE (contrast (kv::colours::text, kv::colours::panel), 4.5);

        probe.drive().mouseExit (enter);
        now += 200.0;
        editor->followHost();
        EXPECT_TRUE (bubble.isVisible()); // it lingers a moment
        now += 400.0;
        editor->followHost();
        EXPECT_FALSE (bubble.isVisible());
    }
}

// Over a knob the menu first offers to type its value; what is typed reaches
// the host as one gesture, clamped to the range, and garbage changes nothing.
TEST_P (Editors, AValueCanBeTypedFromTheKnobsMenu)
{
    editor->mouseDown (rightClickOn (probe.drive().slider, *editor, juce::Time (1000)));
    ASSERT_EQ (menusShown, 1);
    ASSERT_FALSE (menuItems.empty());
    EXPECT_EQ (menuItems.front(), "Enter value" + juce::String::fromUTF8 ("\u2026"));
    choose (BrandleEditor::enterValueItem);
    kv_testing::pumpMessages(); // the box opens once the menu has gone
    auto& field = probe.valueField();
    ASSERT_TRUE (field.isVisible());

    auto* drive = processor.parameters.getParameter ("drive");
    GestureCounter gestures;
    drive->addListener (&gestures);
    const auto plain = [&] { return processor.parameters.getRawParameterValue ("drive")->load(); };
    const struct
    {
        const char* text;
        float expected;
        bool applies;
    } cases[] = {
        { "42", 42.0f, true }, { "42.5 %", 42.5f, true }, { "250", 100.0f, true }, { "-5", 0.0f, true },
        { "loud", 0.0f, false }, { "", 0.0f, false },
    };
    int applied = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        editor->beginTyping (probe.drive());
        field.setText (c.text);
        EXPECT_EQ (editor->applyTypedValue(), c.applies);
        EXPECT_FLOAT_EQ (plain(), c.expected);
        applied += c.applies ? 1 : 0;
        EXPECT_EQ (gestures.begins, applied);
        EXPECT_EQ (gestures.ends, applied);
        EXPECT_EQ (field.isVisible(), ! c.applies); // refused text stays to be typed again
    }
    editor->endTyping(); // Escape
    EXPECT_FALSE (field.isVisible());
    drive->removeListener (&gestures);

    // Off the knobs the menu holds the settings alone.
    editor->mouseDown (rightClickOn (*editor, *editor, juce::Time (2000)));
    EXPECT_NE (menuItems.front(), "Enter value" + juce::String::fromUTF8 ("\u2026"));
}

// From the keyboard the menu opens at the control that has the keyboard (a
// knob's menu with its value to type), never at the pointer; a right-click at the pointer.
TEST_P (Editors, MenusFromTheKeyboardOpenAtTheFocusedControl)
{
    editor->showKeyboardMenu (&probe.blend().slider);
    EXPECT_EQ (menuAnchor, &probe.blend());
    EXPECT_EQ (menuItems.front(), "Enter value" + juce::String::fromUTF8 ("\u2026"));

    editor->showKeyboardMenu (&probe.oversampling());
    EXPECT_EQ (menuAnchor, &probe.oversampling());
    EXPECT_NE (menuItems.front(), "Enter value" + juce::String::fromUTF8 ("\u2026"));

    editor->showKeyboardMenu (nullptr); // the editor itself has the keyboard
    EXPECT_EQ (menuAnchor, editor.get());

    editor->mouseDown (rightClickOn (*editor, *editor, juce::Time (7000)));
    EXPECT_EQ (menuAnchor, nullptr) << "a right-click opens at the pointer";
}

// A right-click on the editor's background reaches it twice (its own event
// and as a listener of its children): exactly one menu opens.
TEST_P (Editors, ARightClickOpensOneMenu)
{
    const auto click = rightClickOn (*editor, *editor, juce::Time (5000));
    editor->mouseDown (click);
    editor->mouseDown (click);
    EXPECT_EQ (menusShown, 1);
    editor->mouseDown (rightClickOn (*editor, *editor, juce::Time (6000)));
    EXPECT_EQ (menusShown, 2);
}

// Tab goes through the knobs, then the page (words or selector), the badge and
// the oversampling plate; Space on a word chooses it as one gesture.
TEST_P (Editors, TheKeyboardReachesEveryControlInOrder)
{
    auto traverser = editor->createKeyboardFocusTraverser();
    const auto order = traverser->getAllComponents (editor.get());
    std::vector<juce::Component*> expected { &probe.drive().slider, &probe.blend().slider };
    if (GetParam())
        for (auto* word : probe.wordButtons())
            expected.push_back (word);
    else
        expected.push_back (&probe.selector());
    if (probe.badge().isVisible()) // without any art there is no badge
        expected.push_back (&probe.badge());
    expected.push_back (&probe.oversampling());
    std::vector<juce::Component*> reached;
    for (auto* c : order)
        if (std::find (expected.begin(), expected.end(), c) != expected.end())
            reached.push_back (c);
    EXPECT_EQ (reached, expected);

    if (! GetParam())
        return;
    auto* page = processor.parameters.getParameter ("page");
    GestureCounter gestures;
    page->addListener (&gestures);
    auto& well = *static_cast<juce::Component*> (probe.wordButtons()[2]);
    EXPECT_TRUE (well.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    kv_testing::pumpMessages();
    EXPECT_EQ (processor.parameters.getRawParameterValue ("page")->load(), 2.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    page->removeListener (&gestures);
}

// Beside a square face in a wide or tall window the margins carry the face's
// own edge on to the window's edge: no flat band, no seam.
TEST (FaceMargins, CarryTheFacesEdgeToTheWindowsEdge)
{
    BrandleProcessor processor;
    BrandleEditor editor (processor);
    ASSERT_TRUE (editor.hasFace());
    for (const auto& [w, h] : { std::pair { 900, 560 }, std::pair { 560, 800 } })
    {
        SCOPED_TRACE (testing::Message() << w << " x " << h);
        editor.setSize (w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        const auto face = editor.getDesignArea();
        const auto near = [] (juce::Colour a, juce::Colour b) {
            return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
                   && std::abs (a.getBlue() - b.getBlue()) <= 3;
        };
        for (const float along : { 0.1f, 0.5f, 0.9f })
        {
            if (w > h)
            {
                const int y = face.getY() + juce::roundToInt (along * (float) face.getHeight());
                const auto edge = image.getPixelAt (face.getX() + 1, y);
                EXPECT_TRUE (near (image.getPixelAt (face.getX() - 2, y), edge)) << along;
                EXPECT_TRUE (near (image.getPixelAt (2, y), edge)) << along;
                EXPECT_NE (image.getPixelAt (2, y), kv::colours::background) << along;
            }
            else
            {
                const int x = face.getX() + juce::roundToInt (along * (float) face.getWidth());
                const auto edge = image.getPixelAt (x, face.getBottom() - 2);
                EXPECT_TRUE (near (image.getPixelAt (x, h - 3), edge)) << along;
            }
        }
    }
}

// The framework's resize grip (18 px in the corner) stays clear of the badge's
// ring at every size, the smallest included.
TEST (FaceMargins, TheBadgeClearsTheResizeGrip)
{
    BrandleProcessor processor;
    BrandleEditor editor (processor);
    BrandleEditorProbe probe (editor);
    constexpr float grip = 18.0f;
    for (const int size : { 560, 700, 1120 })
    {
        editor.setSize (size, size);
        const auto badge = probe.badge().getBounds().toFloat();
        const juce::Point<float> gripCorner ((float) size - grip, (float) size - grip);
        EXPECT_GT (badge.getCentre().getDistanceFrom (gripCorner), 0.5f * badge.getWidth() + 2.0f) << size;
    }
}
