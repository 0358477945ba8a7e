// The adapter linked in, so that a test can play the editor's part: changes
// made on the processor's side must reach the host as events.
#include "Plugin.h"
#include "TestHost.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

extern "C" const clap_plugin_entry_t clap_entry;

using namespace clap_testing;

namespace
{
struct ClapAdapter : ::testing::Test
{
    PluginLibrary library { &clap_entry };
    PluginInstance instance { library, BRANDLE_CLAP_ID };
    juce::AudioProcessor* processor = clapjuce::Plugin::processorOf (instance.plugin);
    const clap_plugin_params_t* params = instance.extension<clap_plugin_params_t> (clapabi::ids::params);

    clap_id idOf (int index)
    {
        clap_param_info_t info {};
        params->get_info (instance.plugin, (std::uint32_t) index, &info);
        return info.id;
    }

    // What a knob drag does: a complete gesture around the new value.
    void editorGesture (int index, float normalised)
    {
        auto* p = processor->getParameters()[index];
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }
};

void expectGesture (const std::vector<OutEvent>& events, clap_id id, double value)
{
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].type, clapabi::event::paramGestureBegin);
    EXPECT_EQ (events[1].type, clapabi::event::paramValue);
    EXPECT_NEAR (events[1].value, value, 1e-6);
    EXPECT_EQ (events[2].type, clapabi::event::paramGestureEnd);
    for (const auto& e : events)
        EXPECT_EQ (e.paramId, id);
}
} // namespace

TEST_F (ClapAdapter, EditorChangesReachTheHostThroughFlushWhenIdle)
{
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (clapjuce::parameterIdFor ("drive"), idOf (0));
    editorGesture (0, 0.3f);
    EXPECT_GE (instance.host.flushRequests, 1);

    EventLists events;
    params->flush (instance.plugin, &events.in, &events.out);
    expectGesture (events.output, idOf (0), 0.3);

    EventLists again;
    params->flush (instance.plugin, &again.in, &again.out);
    EXPECT_TRUE (again.output.empty()); // sent once
}

TEST_F (ClapAdapter, EditorChangesReachTheHostInTheNextProcessCall)
{
    ASSERT_TRUE (instance.activate (48000.0, 64));
    const int flushes = instance.host.flushRequests;
    editorGesture (2, 1.0f); // the page's last step
    EXPECT_EQ (instance.host.flushRequests, flushes);

    EventLists events;
    std::vector<float> audio (64, 0.0f);
    float* ch[2] = { audio.data(), audio.data() };
    instance.process (ch, ch, 2, 64, &events);
    expectGesture (events.output, idOf (2), 2.0);
}

TEST_F (ClapAdapter, StateLoadsAreNotEchoedAsEvents)
{
    juce::MemoryBlock state;
    editorGesture (0, 0.7f);
    processor->getStateInformation (state);
    EventLists drain;
    params->flush (instance.plugin, &drain.in, &drain.out);

    editorGesture (0, 0.1f);
    params->flush (instance.plugin, &drain.in, &drain.out);
    const std::vector<std::uint8_t> bytes (static_cast<const std::uint8_t*> (state.getData()),
                                           static_cast<const std::uint8_t*> (state.getData()) + state.getSize());
    ASSERT_TRUE (loadState (instance.plugin, bytes, 4096));
    EventLists events;
    params->flush (instance.plugin, &events.in, &events.out);
    EXPECT_TRUE (events.output.empty());
    EXPECT_NEAR (processor->getParameters()[0]->getValue(), 0.7f, 1e-6f);
}

TEST_F (ClapAdapter, FastEditorChangesAreCoalescedAndNeverLost)
{
    // A long drag with no flush in between reaches the host as one gesture
    // around its latest value, however many values it went through.
    auto* drive = processor->getParameters()[0];
    drive->beginChangeGesture();
    for (int i = 1; i <= 5000; ++i)
        drive->setValueNotifyingHost (float (i % 1000) / 1000.0f);
    drive->setValueNotifyingHost (0.25f);
    drive->endChangeGesture();

    EventLists events;
    params->flush (instance.plugin, &events.in, &events.out);
    expectGesture (events.output, idOf (0), 0.25);

    // Clicks on two parameters, several each: every gesture arrives, begins
    // and ends in order, each parameter's latest value inside a gesture.
    for (int click = 0; click < 3; ++click)
    {
        editorGesture (1, 0.1f * float (click + 1));
        editorGesture (2, 0.5f);
    }
    EventLists clicks;
    params->flush (instance.plugin, &clicks.in, &clicks.out);
    for (int index : { 1, 2 })
    {
        std::vector<std::uint16_t> types;
        for (const auto& e : clicks.output)
            if (e.paramId == idOf (index))
                types.push_back (e.type);
        const std::vector<std::uint16_t> expected { clapabi::event::paramGestureBegin, clapabi::event::paramValue,
                                                    clapabi::event::paramGestureEnd,   clapabi::event::paramGestureBegin,
                                                    clapabi::event::paramGestureEnd,   clapabi::event::paramGestureBegin,
                                                    clapabi::event::paramGestureEnd };
        EXPECT_EQ (types, expected) << "parameter " << index;
    }
    const auto blend = std::find_if (clicks.output.begin(), clicks.output.end(), [&] (const OutEvent& e) {
        return e.paramId == idOf (1) && e.type == clapabi::event::paramValue;
    });
    ASSERT_NE (blend, clicks.output.end());
    EXPECT_NEAR (blend->value, 0.3, 1e-6);
}

// The oversampling settings are the product's own, reached as its editor does.
TEST_F (ClapAdapter, RenderingSwitchesToTheRenderFactorWithoutALatencyChange)
{
    auto* brandle = dynamic_cast<BrandleProcessor*> (processor);
    ASSERT_NE (brandle, nullptr);
    brandle->setRenderOversampling (16);
    ASSERT_TRUE (instance.activate (48000.0, 512));
    const auto* latency = instance.extension<clap_plugin_latency_t> (clapabi::ids::latency);
    const auto before = latency->get (instance.plugin);
    EXPECT_EQ (before, (std::uint32_t) BrandleProcessor::latencyFor (2, 16));
    const int changesBefore = instance.host.latencyChanges; // the activation may report the setting's latency

    std::vector<float> audio (512, 0.1f);
    float* ch[2] = { audio.data(), audio.data() };
    const auto play = [&] {
        for (int b = 0; b < 8; ++b)
            instance.process (ch, ch, 2, 512);
    };
    play();
    EXPECT_EQ (brandle->activeOversampling(), 2);

    const auto* render = instance.extension<clap_plugin_render_t> (clapabi::ids::render);
    ASSERT_NE (render, nullptr);
    EXPECT_TRUE (render->set (instance.plugin, clapabi::renderOffline));
    play();
    EXPECT_EQ (brandle->activeOversampling(), 16);
    EXPECT_TRUE (render->set (instance.plugin, clapabi::renderRealtime));
    play();
    EXPECT_EQ (brandle->activeOversampling(), 2);

    EXPECT_EQ (latency->get (instance.plugin), before);
    EXPECT_EQ (instance.host.restartRequests, 0);
    EXPECT_EQ (instance.host.latencyChanges, changesBefore);
}

TEST_F (ClapAdapter, ASettingChangedWhileActiveRestartsAndMarksTheProjectChanged)
{
    auto* brandle = dynamic_cast<BrandleProcessor*> (processor);
    ASSERT_NE (brandle, nullptr);
    ASSERT_TRUE (instance.activate (48000.0, 512));
    brandle->setOversampling (16); // from the editor's menu
    EXPECT_EQ (instance.host.restartRequests, 1);
    EXPECT_EQ (instance.host.dirtyMarks, 1);

    // The host restarts the plug-in and reads the new latency.
    instance.deactivate();
    ASSERT_TRUE (instance.activate (48000.0, 512));
    EXPECT_EQ (instance.extension<clap_plugin_latency_t> (clapabi::ids::latency)->get (instance.plugin),
               (std::uint32_t) zr::Stage::latencySamples (16));
    EXPECT_EQ (brandle->activeOversampling(), 16);

    // A state the host loads marks nothing: the host knows it changed.
    const auto bytes = saveState (instance.plugin);
    EXPECT_TRUE (loadState (instance.plugin, bytes, 64));
    EXPECT_EQ (instance.host.dirtyMarks, 1);
}

// The host's marks of a parameter (automated, mapped) reach the editor's side
// through the processor, under the current and the draft id alike.
TEST_F (ClapAdapter, ParamIndicationsReachTheProcessor)
{
    auto* brandle = dynamic_cast<BrandleProcessor*> (processor);
    ASSERT_NE (brandle, nullptr);
    for (const char* id : { clapabi::ids::paramIndication, clapabi::ids::paramIndicationDraft })
    {
        SCOPED_TRACE (id);
        const auto* indication = instance.extension<clap_plugin_param_indication_t> (id);
        ASSERT_NE (indication, nullptr);
        const clap_color_t blue { 255, 20, 40, 250 };
        indication->set_mapping (instance.plugin, idOf (0), true, &blue, "K1", "Knob 1");
        indication->set_automation (instance.plugin, idOf (1), clapabi::param::automationRecording, nullptr);
        indication->set_automation (instance.plugin, 12345, clapabi::param::automationPlaying, &blue); // not ours: ignored

        const auto drive = brandle->hostIndication (0);
        EXPECT_TRUE (drive.mapped);
        EXPECT_EQ (drive.mappingColour, juce::Colour (20, 40, 250));
        EXPECT_EQ (drive.automation, 0);
        const auto blend = brandle->hostIndication (1);
        EXPECT_EQ (blend.automation, BrandleProcessor::automationRecording);
        EXPECT_TRUE (blend.automationColour.isTransparent()); // none given: the editor picks its own

        // Cleared again; a state the host does not know of counts as none.
        indication->set_mapping (instance.plugin, idOf (0), false, nullptr, nullptr, nullptr);
        indication->set_automation (instance.plugin, idOf (1), 99, &blue);
        EXPECT_FALSE (brandle->hostIndication (0).mapped);
        EXPECT_EQ (brandle->hostIndication (1).automation, 0);

        // Only on the main thread.
        instance.host.inAudioCall = true;
        indication->set_mapping (instance.plugin, idOf (0), true, &blue, nullptr, nullptr);
        instance.host.inAudioCall = false;
        EXPECT_FALSE (brandle->hostIndication (0).mapped);
    }
}
