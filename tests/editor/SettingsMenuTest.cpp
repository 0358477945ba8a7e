/*
 * Checks the oversampling settings menu from the processor's state to the user's click. A menu is
 * built from a processor, flattened into a list to compare, and a chosen id is applied back to the
 * processor, whose getters show the result. The last test takes the same path through the editor's
 * readout, with the popup replaced by a callback that records what would be shown.
 */
#include "common/ArtFixture.h"
#include "editor/PluginEditor.h"
#include "editor/SettingsMenu.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include "EditorProbe.h"

namespace
{
// The menu's items in order: text, id and whether it is ticked.
std::vector<std::tuple<juce::String, int, bool>> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<std::tuple<juce::String, int, bool>> items;
    // next() must run before the first getItem(). The iterator does not enter submenus, so items
    // moved into one would vanish from this list.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.emplace_back (item.text, item.itemID, item.isTicked);
    }
    return items;
}
} // namespace

TEST (SettingsMenu, ShowsBothSettingsTickedAndTheirCostInWords)
{
    BrandleProcessor processor;
    // A new processor starts at 2x, so the tick has to follow this change; the render setting
    // keeps its default.
    processor.setOversampling (8);
    const auto items = itemsOf (settings_menu::build (processor));
    std::vector<juce::String> ticked, texts;
    for (const auto& [text, id, isTicked] : items)
    {
        texts.push_back (text);
        if (isTicked)
            ticked.push_back (text);
    }
    // Costs are relative to 2x, so 8x reads 8 / 2 = 4x. Section headers are listed as items too.
    EXPECT_EQ (texts, (std::vector<juce::String> { "Oversampling", "2x: the lightest", "4x: about 2x the CPU", "8x: about 4x the CPU",
                                                   "16x: about 8x the CPU", "Oversampling when rendering", "Same as playback",
                                                   "4x: about 2x the CPU", "8x: about 4x the CPU", "16x: about 8x the CPU" }));
    EXPECT_EQ (ticked, (std::vector<juce::String> { "8x: about 4x the CPU", "Same as playback" }));
}

TEST (SettingsMenu, ChoosingAnItemChangesItsSetting)
{
    BrandleProcessor processor;
    // Some texts occur in both sections, so the section number tells them apart: the first header
    // takes seen from -1 to 0, the second to 1.
    const auto idOf = [&] (int section, const juce::String& text) {
        int seen = -1;
        for (const auto& [itemText, id, isTicked] : itemsOf (settings_menu::build (processor)))
        {
            if (id == 0)
                ++seen; // a section header
            else if (seen == section && itemText == text)
                return id;
        }
        // No match gives the id of a dismissed menu, so the setting stays put and the expectations
        // below fail.
        return 0;
    };
    settings_menu::apply (processor, idOf (0, "16x: about 8x the CPU"));
    settings_menu::apply (processor, idOf (1, "4x: about 2x the CPU"));
    EXPECT_EQ (processor.getOversampling(), 16);
    EXPECT_EQ (processor.getRenderOversampling(), 4);
    settings_menu::apply (processor, idOf (1, "Same as playback"));
    settings_menu::apply (processor, 0); // dismissed
    EXPECT_EQ (processor.getOversampling(), 16);
    EXPECT_EQ (processor.getRenderOversampling(), BrandleProcessor::renderAsPlayback);
}

TEST (SettingsMenu, OpensFromShiftF10)
{
    EXPECT_TRUE (settings_menu::opensMenu (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (settings_menu::opensMenu (juce::KeyPress (juce::KeyPress::F10Key)));
    EXPECT_FALSE (settings_menu::opensMenu (juce::KeyPress ('o')));
}

// The setting is in sight on both editors: a plate that shows the playback
// factor (and the render one when it differs), scales with the window, stays
// clear of the controls and opens the settings menu on a click.
TEST (SettingsMenu, TheReadoutShowsTheSettingAndOpensTheMenu)
{
    for (const bool face : { true, false })
    {
        SCOPED_TRACE (face ? "face" : "plain editor");
        BrandleProcessor processor;
        // An empty art source gives the editor without a face.
        auto editor = face ? std::make_unique<BrandleEditor> (processor)
                           : std::make_unique<BrandleEditor> (processor, kv::ArtSource {});
        ASSERT_EQ (editor->hasFace(), face);
        BrandleEditorProbe probe (*editor);
        auto& readout = probe.oversampling();
        EXPECT_TRUE (readout.isVisible());
        EXPECT_EQ (readout.getButtonText(), "2x");

        for (const int size : { 560, 1600 })
        {
            editor->setSize (size, size);
            const auto plate = readout.getBounds();
            EXPECT_TRUE (editor->getLocalBounds().contains (plate)) << size;
            // The minimum scales in whole pixels: 22 at 560, 22 * 1600 / 560 = 62 at 1600.
            EXPECT_GE (plate.getHeight(), 22 * size / 560) << size;
            juce::Component* others[] = { &probe.drive(), &probe.blend(), &probe.selector(), &probe.light() };
            for (auto* other : others)
                EXPECT_FALSE (other->isVisible() && plate.intersects (other->getBounds())) << other->getName();
            for (auto* word : probe.wordButtons())
                EXPECT_FALSE (plate.intersects (word->getBounds()));
        }

        // A click opens the settings, ticked as they are; a choice shows at once.
        std::vector<std::tuple<juce::String, int, bool>> shown;
        std::function<void (int)> choose;
        juce::Component* anchor = nullptr;
        // Standing in for the real popup keeps the test from waiting on a user; the callback is
        // kept to be called later.
        editor->presentMenu = [&] (juce::PopupMenu menu, juce::Component* at, std::function<void (int)> chosen) {
            anchor = at;
            shown = itemsOf (menu);
            choose = std::move (chosen);
        };
        readout.triggerClick();
        // triggerClick() only posts a message, so the menu is requested once the queue runs.
        kv_testing::pumpMessages();
        ASSERT_TRUE (choose != nullptr);
        EXPECT_EQ (anchor, &readout) << "the menu opens at the plate, not at the pointer";
        EXPECT_NE (std::find (shown.begin(), shown.end(), std::tuple<juce::String, int, bool> { "2x: the lightest", 2, true }),
                   shown.end());
        // Playback ids are the factors themselves, as with 2 above.
        choose (8);
        EXPECT_EQ (processor.getOversampling(), 8);
        EXPECT_EQ (readout.getButtonText(), "8x");

        // The render factor too when it differs, from wherever the change came.
        processor.setRenderOversampling (16);
        // The processor was changed directly, not through the menu, so the editor has to read it
        // again.
        editor->followHost();
        EXPECT_EQ (readout.getButtonText(), "8x, render 16x");
        // The longer text must still fit, here at 1600, the last size set.
        EXPECT_TRUE (editor->getLocalBounds().contains (readout.getBounds()));
    }
}
