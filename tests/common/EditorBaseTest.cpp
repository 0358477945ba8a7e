/*
 * Checks the editor base class: fitting a fixed design area into any window, placing parts from
 * the manifest, and the badge that opens the about panel. TestEditor opens up the inherited state
 * and records the content area it is given. Most tests use 560 by 560 as the design size, so at
 * that window size the scale is 1 and manifest numbers can be compared directly. Clicks need
 * pumpMessages before their effect shows, while key presses and mouse events are passed straight
 * to the component.
 */
#include "ArtFixture.h"
#include "TestProcessor.h"
#include "kv/EditorBase.h"

#include <gtest/gtest.h>

using namespace kv_testing;

namespace
{

// Widens access to inherited members and stores what layoutContent receives, so that the tests can
// compare it.
struct TestEditor : kv::EditorBase
{
    using kv::EditorBase::EditorBase;
    void layoutContent (juce::Rectangle<int> area) override { content = area; }
    juce::Button& badge() { return logo; }
    kv::EditorBase::AboutPanel* about() { return aboutPanel.get(); }
    const kv::Skin& currentSkin() const { return skin; }
    juce::Rectangle<int> content;
};

// The processor and the art are members, so they outlive the editors, which are locals of each
// test.
struct EditorFixture : ::testing::Test
{
    TestProcessor processor;
    ArtFixture art;

    // A face: a panel picture, the logo, and the product's placement keys.
    ArtFixture& withFace()
    {
        return art.add ("art_json", json (R"({"layout": {"content": [0, 0, 560, 560], "knob": [234.0, 89.31, 71.45, 71.45],
                                              "logo": [510, 510, 44, 44]}})"))
            .add ("panel1x_png", makePng (560, 560, juce::Colours::darkred))
            .add ("logo1x_png", makePng (44, 44, juce::Colours::orange));
    }
};
} // namespace

TEST_F (EditorFixture, DesignAreaScaleAndPlacement)
{
    withFace();
    TestEditor editor (processor, art.source(), 560, 560);
    editor.setDefaultSize();

    // The scale is the smaller of the two window-to-design ratios, and the area is centred in the
    // spare space. 800 by 600 gives 600 / 560 with (800 - 600) / 2 = 100 on the left; 560 by 1000
    // stays at 1 with 220 above.
    const struct
    {
        int w, h;
        juce::Rectangle<int> area;
        float scale;
    } cases[] = { { 800, 600, { 100, 0, 600, 600 }, 600.0f / 560.0f }, { 560, 1000, { 0, 220, 560, 560 }, 1.0f },
                  { 560, 560, { 0, 0, 560, 560 }, 1.0f } };
    for (const auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        EXPECT_EQ (editor.getDesignArea(), c.area) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ (editor.getUiScale(), c.scale);
        EXPECT_FLOAT_EQ (editor.currentSkin().uiScale, c.scale);
    }
    editor.setSize (800, 600);
    // Design coordinates are scaled, moved by the area's corner and rounded: x is 100 + 234 * 600
    // / 560 = 350.7, so 351, and the width 71.45 becomes 76.55, so 77. A missing key sends the
    // fallback rect through the same steps.
    EXPECT_EQ (editor.place ("knob", {}), juce::Rectangle<int> (351, 96, 77, 77));
    EXPECT_EQ (editor.place ("absent", { 10, 10, 20, 20 }), juce::Rectangle<int> (111, 11, 21, 21));
    EXPECT_EQ (editor.content, editor.getDesignArea()); // the manifest's "content" is the whole canvas

    // The window stays between the design size and 6000 square.
    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 560);
    EXPECT_EQ (limits->getMinimumHeight(), 560);
    EXPECT_EQ (limits->getMaximumWidth(), 6000);
    EXPECT_TRUE (editor.isResizable());
}

TEST_F (EditorFixture, PlainLayoutWithoutArt)
{
    TestEditor editor (processor, 560, 560);
    editor.setDefaultSize();
    // Without a manifest the content keeps 12 pixels clear at the sides and bottom and starts 12
    // below the header's rule at y = 30: 560 - 24 = 536 wide and 560 - 42 - 12 = 506 high.
    EXPECT_EQ (editor.content, juce::Rectangle<int> (12, 42, 536, 506));
    EXPECT_FALSE (editor.badge().isVisible()); // no logo picture, no badge
    EXPECT_EQ (editor.logoBounds(), juce::Rectangle<int> (524, 3, 24, 24));

    // A design size of zero gives no ratio to scale by, so the whole window is the design area and
    // the scale stays 1.
    TestEditor zero (processor, 0, 0);
    zero.setSize (300, 200);
    EXPECT_EQ (zero.getDesignArea(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_EQ (zero.getUiScale(), 1.0f);

    const auto image = paintToImage (560, 560, [&] (juce::Graphics& g) { editor.paint (g); });
    EXPECT_EQ (image.getPixelAt (300, 300), kv::colours::background);
    EXPECT_EQ (image.getPixelAt (300, 30), kv::colours::outline); // the header's rule
}

TEST_F (EditorFixture, BadgeAndAboutPanel)
{
    withFace();
    TestEditor editor (processor, art.source(), 560, 560);
    editor.setDefaultSize();
    EXPECT_TRUE (editor.badge().isVisible());
    EXPECT_EQ (editor.badge().getBounds(), juce::Rectangle<int> (510, 510, 44, 44));

    // The panel does not exist until the badge is first used. Later openings show the same object
    // again.
    EXPECT_EQ (editor.about(), nullptr);
    editor.badge().triggerClick();
    pumpMessages();
    auto* panel = editor.about();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (panel->titleLabel.getText(), "Brandle");
    EXPECT_TRUE (panel->linkButton.getButtonText().startsWith ("http"));
    // Compared while the button still shows the address, because a failed opening replaces that
    // text further down.
    EXPECT_EQ (panel->linkButton.getTitle(), "Open " + panel->linkButton.getButtonText());

    panel->closeButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE (panel->isVisible());
    editor.logoClicked();
    EXPECT_EQ (editor.about(), panel); // the same panel again
    editor.setSize (900, 700);
    EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
    // 700 / 560 is 1.25, so the card is 375 high. The text grows by the same factor.
    EXPECT_EQ (panel->card().getHeight(), juce::roundToInt (300.0f * 700.0f / 560.0f)) << "the card grows with the editor";
    EXPECT_NEAR (panel->licenceLabel.getFont().getHeight(), kv::LookAndFeel::smallTextHeight * 700.0f / 560.0f, 0.01f);

    // Without a browser the button says so, the address still in view.
    juce::String opened;
    // Stands in for the real browser call: it notes the address and reports failure, so running
    // the test opens nothing.
    panel->openInBrowser = [&] (const juce::URL& url) {
        opened = url.toString (false);
        return false;
    };
    panel->linkButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (opened.startsWith ("https://"));
    EXPECT_EQ (panel->linkButton.getButtonText(), "No browser found: " + juce::URL (opened).getDomain());

    // Space opens it from the keyboard, as Return does, and as it closes the keyboard goes back to the badge.
    int closes = 0;
    // The editor's own handler is kept and called from the counting one, since replacing it
    // outright would lose what the editor does on closing.
    const auto back = panel->onClose;
    panel->onClose = [&] { ++closes; back(); };
    panel->setVisible (false);
    // The button class keeps its key handler protected, so the call goes through Component, where
    // it is public. It still reaches the button's override.
    EXPECT_TRUE (static_cast<juce::Component&> (editor.badge()).keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    pumpMessages();
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Hiding the panel directly and closing it with Escape each ran the handler once.
    EXPECT_EQ (closes, 2);

    // paint draws the editor's own surface and none of its children. The window is 900 by 700
    // here, so the design area spans x 100 to 800 and the sample lies inside it.
    const auto image = paintToImage (560, 560, [&] (juce::Graphics& g) { editor.paint (g); });
    EXPECT_EQ (image.getPixelAt (280, 280), juce::Colours::darkred); // the panel picture
}

TEST_F (EditorFixture, AboutPanelLayout)
{
    // The panel works on its own, given only its four texts, so its layout is tested without an
    // editor.
    kv::EditorBase::AboutPanel panel ("Brandle", "0.1.1", "https://example.com", "help@example.com");
    panel.setSize (560, 560);
    const auto card = panel.card();
    // The 340 by 300 card is centred: (560 - 340) / 2 = 110 and (560 - 300) / 2 = 130.
    EXPECT_EQ (card, juce::Rectangle<int> (110, 130, 340, 300));
    for (juce::Component* part : { static_cast<juce::Component*> (&panel.titleLabel), static_cast<juce::Component*> (&panel.licenceLabel),
                                   static_cast<juce::Component*> (&panel.emailLabel), static_cast<juce::Component*> (&panel.closeButton) })
        EXPECT_TRUE (card.contains (part->getBounds()));
    EXPECT_EQ (panel.versionLabel.getText(), "Version 0.1.1");
    EXPECT_EQ (panel.noteLabel.getText(), "Free, from Quillfen Audio.");
    EXPECT_TRUE (panel.licenceLabel.getText().contains ("GPL-3.0-or-later"));
    EXPECT_EQ (panel.emailLabel.getText(), "Support: help@example.com");

    // It closes on Escape and on a click beside the card, not on one inside it.
    const auto clickAt = [&] (juce::Point<float> at) {
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        // The panel is both the event's target and its origin, so the position is in the panel's
        // own coordinates, the same as those of card().
        panel.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, left, 1.0f, 0.0f, 0.0f, 0.0f,
                                           0.0f, &panel, &panel, juce::Time(), at, juce::Time(), 1, false));
    };
    panel.setVisible (true);
    clickAt (card.getCentre().toFloat());
    EXPECT_TRUE (panel.isVisible());
    clickAt ({ 20.0f, 20.0f });
    EXPECT_FALSE (panel.isVisible());
    panel.setVisible (true);
    // A key the panel has no use for is reported as not handled and leaves it open.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());
}
