// What the editor shows of the host (modulation, automation and mapping
// marks) and the size it reopens at.
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include "EditorProbe.h"

namespace
{
struct EditorKind
{
    const char* name;
    bool face;
};
const EditorKind kinds[] = { { "face", true }, { "plain", false } };

// Each call makes a new editor on the same processor, which has to outlive it; the empty ArtSource
// gives the editor without a face. Where the result is not kept, the editor is closed again at the
// end of the statement.
std::unique_ptr<BrandleEditor> open (BrandleProcessor& processor, bool face)
{
    return face ? std::make_unique<BrandleEditor> (processor) : std::make_unique<BrandleEditor> (processor, kv::ArtSource {});
}
} // namespace

// The processor holds the modulation and the host's marks, and followHost brings the editor up to
// date with them, so that call stands between each change and the checks on it. A fresh processor
// for each kind of editor keeps the two runs apart.
TEST (EditorHost, KnobsShowTheModulatedValueAndTheHostsMarks)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        BrandleProcessor processor;
        processor.setPlain (parameter_ids::drive, 40.0f);
        auto editor = open (processor, kind.face);
        BrandleEditorProbe probe (*editor);
        EXPECT_FALSE (probe.drive().modulatedValue().has_value());

        processor.setModulation (parameter_index::drive, 0.25f);
        processor.setModulation (parameter_index::blend, -2.0f); // beyond the range: shown at its end
        editor->followHost();
        ASSERT_TRUE (probe.drive().modulatedValue().has_value());
        // Modulation is an offset on the 0 to 1 scale: drive at 40 of 100 is 0.4, and 0.25 more
        // gives 0.65. For blend, -2 ends below 0 from any starting value, so 0 is shown.
        EXPECT_NEAR (*probe.drive().modulatedValue(), 0.65, 1e-6);
        EXPECT_NEAR (probe.drive().slider.getValue(), 40.0, 1e-4); // the knob itself stays at the value
        ASSERT_TRUE (probe.blend().modulatedValue().has_value());
        EXPECT_EQ (*probe.blend().modulatedValue(), 0.0);

        BrandleProcessor::HostIndication playing;
        playing.automation = BrandleProcessor::automationPlaying;
        playing.automationColour = juce::Colour (0xff3399ff);
        processor.setHostIndication (parameter_index::blend, playing);
        // Cleared after blend's mark was set, to show that the mark does not depend on modulation.
        // drive was given no indication, hence its transparent mark below.
        processor.clearModulation();
        editor->followHost();
        EXPECT_FALSE (probe.drive().modulatedValue().has_value());
        EXPECT_EQ (probe.blend().hostMark(), juce::Colour (0xff3399ff));
        EXPECT_TRUE (probe.drive().hostMark().isTransparent());
    }
}

// Tests the choice of colour alone, without an editor. An indication is a mapped flag with its
// colour, then an automation state with its colour. Recording goes before a mapping, and a colour
// given by the host goes before the built-in one; an empty Colour is transparent and counts as
// none given.
TEST (EditorHost, AMarkSaysWhatTheHostIsDoing)
{
    using Indication = BrandleProcessor::HostIndication;
    const juce::Colour host (0xff102030);
    const struct
    {
        const char* name;
        Indication indication;
        juce::Colour expected;
    } cases[] = {
        { "nothing", {}, juce::Colours::transparentBlack },
        { "mapped, the host's colour", { true, host, 0, {} }, host },
        { "mapped, no colour given", { true, {}, 0, {} }, kv::colours::text },
        { "automation present", { false, {}, 1, {} }, kv::colours::textDim },
        { "automation playing", { false, {}, BrandleProcessor::automationPlaying, {} }, kv::colours::good },
        { "recording, over a mapping", { true, host, BrandleProcessor::automationRecording, {} }, kv::colours::accent },
        { "overriding, the host's colour", { false, {}, BrandleProcessor::automationOverriding, host }, host },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BrandleEditor::markFor (c.indication), c.expected) << c.name;
}

// The user's size is the instance's: a new editor, and the same project
// opened again, come up at it.
TEST (EditorHost, ReopensAtTheSizeTheUserLeft)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        BrandleProcessor processor;
        EXPECT_EQ (open (processor, kind.face)->getWidth(), 560);
        EXPECT_EQ (processor.getEditorSize(), std::make_pair (0, 0)); // opening is not a resize

        // This editor is gone after the statement, so its size can reach the next one only through
        // the processor.
        open (processor, kind.face)->setSize (800, 800);
        EXPECT_EQ (open (processor, kind.face)->getBounds(), juce::Rectangle<int> (0, 0, 800, 800));

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        BrandleProcessor reopened;
        reopened.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (open (reopened, kind.face)->getBounds(), juce::Rectangle<int> (0, 0, 800, 800));

        // A saved size the editor cannot take is brought within its limits.
        reopened.setEditorSize (100, 9000);
        // Each side is limited by itself: the width of 100 rises to 560 and the height of 9000
        // falls to 6000.
        EXPECT_EQ (open (reopened, kind.face)->getBounds(), juce::Rectangle<int> (0, 0, 560, 6000));
    }
}

TEST (EditorHost, StatesWithoutOrWithDamagedSizesKeepTheSize)
{
    const auto stateWith = [] (const juce::String& sizes) {
        // parseXML returns null for malformed text, so the sizes passed in have to be well-formed
        // elements.
        const juce::String xml = "<STATE><PARAM id=\"drive\" value=\"10\"/>" + sizes + "</STATE>";
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
        return block;
    };
    const struct
    {
        const char* name;
        juce::String sizes;
        std::pair<int, int> expected;
    } cases[] = {
        { "none: an older state", "", { 700, 650 } },
        { "a new size", R"(<PARAM id="editorWidth" value="900"/><PARAM id="editorHeight" value="880"/>)", { 900, 880 } },
        { "not whole", R"(<PARAM id="editorWidth" value="900.5"/><PARAM id="editorHeight" value="880"/>)", { 700, 650 } },
        { "negative", R"(<PARAM id="editorWidth" value="-900"/><PARAM id="editorHeight" value="-880"/>)", { 700, 650 } },
        { "beyond any screen", R"(<PARAM id="editorWidth" value="1e9"/><PARAM id="editorHeight" value="880"/>)", { 700, 650 } },
        { "one side only", R"(<PARAM id="editorWidth" value="0"/><PARAM id="editorHeight" value="880"/>)", { 700, 650 } },
        { "never resized", R"(<PARAM id="editorWidth" value="0"/><PARAM id="editorHeight" value="0"/>)", { 0, 0 } },
    };
    for (const auto& c : cases)
    {
        BrandleProcessor processor;
        // Differs from the sizes in the states and from the initial 0 by 0, so a kept size cannot
        // be mistaken for one that was read or reset.
        processor.setEditorSize (700, 650);
        const auto block = stateWith (c.sizes);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (processor.getEditorSize(), c.expected) << c.name;
        // The rest of the state has to load even when its size is refused.
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("drive")->load(), 10.0f) << c.name;
    }
}
