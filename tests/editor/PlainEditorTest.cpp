/*
 * Checks the editor in both of its forms: without art it lays out drawn knobs, a page selector and
 * a heat light; with the compiled-in art it hides the selector and the light, and word buttons
 * choose the page. The tests cover layout, scaling, painting and the binding between controls and
 * parameters. HeatLight is also stepped by itself through its probe, without an editor.
 */
#include "common/ArtFixture.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include "EditorProbe.h"

TEST (PlainEditor, WithoutTheFaceArtShowsKnobsSelectorAndLight)
{
    BrandleProcessor processor;
    auto created = std::make_unique<BrandleEditor> (processor, kv::ArtSource {}); // no art at all
    auto* editor = created.get();
    EXPECT_FALSE (editor->hasFace());
    EXPECT_EQ (editor->getWidth(), 560);
    EXPECT_EQ (editor->getHeight(), 560);

    BrandleEditorProbe probe (*editor);
    EXPECT_TRUE (probe.drive().isVisible() && probe.blend().isVisible() && probe.selector().isVisible() && probe.light().isVisible());
    EXPECT_EQ (probe.drive().getBounds(), juce::Rectangle<int> (130, 56, 260, 260));
    EXPECT_EQ (probe.blend().getBounds(), juce::Rectangle<int> (400, 232, 96, 96));
    EXPECT_EQ (probe.light().getBounds(), juce::Rectangle<int> (256, 352, 48, 48));
    EXPECT_EQ (probe.selector().getBounds(), juce::Rectangle<int> (60, 424, 440, 50));
    EXPECT_FALSE (probe.drive().artMode()); // drawn knobs with text boxes
    EXPECT_EQ (probe.selector().getNumItems(), 3);
    EXPECT_EQ (probe.drive().slider.getHelpText().substring (0, 22), "How hard the stage is ");
    for (auto* word : probe.wordButtons())
        EXPECT_FALSE (word->isVisible());

    // Everything scales with the window.
    editor->setSize (1120, 1120);
    // Doubling the 560 px side doubles all four numbers of the drive knob's bounds.
    EXPECT_EQ (probe.drive().getBounds(), juce::Rectangle<int> (260, 112, 520, 520));

    // The controls are bound to the parameters.
    processor.parameters.getParameter ("page")->setValueNotifyingHost (1.0f);
    // The host call above takes a 0 to 1 value, so its 1.0 means page 2. Picking item 1 must
    // therefore really move the parameter back to 1, and the synchronous notification does so
    // before the next line reads it.
    probe.selector().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("page")->load(), 1.0f);
    probe.drive().slider.setValue (42.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("drive")->load(), 42.0f);

    // The editor paints (the drawn header, knobs and light) without art.
    juce::Image image (juce::Image::ARGB, 1120, 1120, true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, true);
    // This point lies left of the controls and the image starts transparent, so the colour must
    // come from the editor's own background.
    EXPECT_EQ (image.getPixelAt (5, 500), kv::colours::background);
}

TEST (PlainEditor, HeatLightEasesAndRestsAndSleepsWhileHidden)
{
    BrandleProcessor processor;
    HeatLight light (processor);
    light.setVisible (true);
    processor.heat.store (0.5f);
    // Each step closes 35 % of the gap, so 0.5 shrinks below 0.001 after 15 steps and 40 leave
    // ample room.
    for (int i = 0; i < 40; ++i)
        HeatLightProbe::tick (light);
    EXPECT_NEAR (light.shown, 0.5f, 0.001f);
    const float settled = light.shown;
    HeatLightProbe::tick (light);
    EXPECT_EQ (light.shown, settled); // within 0.001: no more steps, no more repaints

    processor.heat.store (1.0f);
    HeatLightProbe::tick (light);
    // One step from about 0.5 towards 1 lands near 0.675.
    EXPECT_FLOAT_EQ (light.shown, settled + 0.35f * (1.0f - settled));

    HeatLight hidden (processor);
    hidden.setVisible (false);
    // Heat is still 1.0 here, so a light that stepped while hidden would show 0.35.
    HeatLightProbe::tick (hidden);
    EXPECT_EQ (hidden.shown, 0.0f);
}

TEST (FaceEditor, TheCompiledInArtGivesTheFace)
{
    BrandleProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* editor = dynamic_cast<BrandleEditor*> (created.get());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->hasFace());
    BrandleEditorProbe probe (*editor);
    EXPECT_FALSE (probe.selector().isVisible());
    EXPECT_FALSE (probe.light().isVisible());
    EXPECT_TRUE (probe.drive().artMode());
    EXPECT_FALSE (probe.drive().nameLabel.isVisible()); // the drawing carries the lettering
    EXPECT_EQ (probe.drive().getBounds(), juce::Rectangle<int> (228, 83, 83, 83));
    EXPECT_EQ (probe.blend().getBounds(), juce::Rectangle<int> (323, 249, 48, 48));

    // A word chooses its page as one gesture; the words follow host changes.
    auto words = probe.wordButtons();
    EXPECT_TRUE (words[0]->getToggleState());
    words[2]->triggerClick();
    // triggerClick only posts a message, so the click takes effect once the queue is pumped.
    kv_testing::pumpMessages();
    EXPECT_EQ (processor.parameters.getRawParameterValue ("page")->load(), 2.0f);
    // Halfway along pages 0 to 2 is page 1.
    processor.parameters.getParameter ("page")->setValueNotifyingHost (0.5f);
    kv_testing::pumpMessages();
    EXPECT_TRUE (words[1]->getToggleState());
    EXPECT_FALSE (words[2]->getToggleState());
    EXPECT_EQ (editor->page(), 1);

    // Each page paints its own drawing.
    juce::Image images[3];
    for (int p = 0; p < 3; ++p)
    {
        images[p] = juce::Image (juce::Image::ARGB, 560, 560, true);
        juce::Graphics g (images[p]);
        editor->paintPage (g, p, 1.0f);
    }
    // Neighbouring pages are compared at a point where their drawings must differ, so a page
    // argument without effect would fail here.
    EXPECT_NE (images[0].getPixelAt (120, 520), images[1].getPixelAt (120, 520)); // RARE lit, then not
    EXPECT_NE (images[1].getPixelAt (260, 520), images[2].getPixelAt (260, 520));
}
