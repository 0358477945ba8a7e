// Loads the built VST3 and LV2 plug-ins through the framework's own hosting,
// as a DAW does, and runs the checks a validator runs on each.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include "HostedFormats.h"
#include "processor/TestPlayHead.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace
{
constexpr double defaultRate = 48000.0;
constexpr int maxBlock = 4096;

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

struct HostedFormat : ::testing::TestWithParam<FormatCase>
{
    std::unique_ptr<juce::AudioPluginFormat> format = GetParam().makeFormat();

    std::unique_ptr<juce::PluginDescription> describe()
    {
        if (GetParam().searchDirectory.isNotEmpty())
            format->searchPathsForPlugins (juce::FileSearchPath (GetParam().searchDirectory), true, false);
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, GetParam().identifier);
        return found.size() == 1 ? std::unique_ptr<juce::PluginDescription> (found.removeAndReturn (0)) : nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> open (double rate = defaultRate)
    {
        auto description = describe();
        if (description == nullptr)
            return nullptr;
        juce::String error;
        auto instance = format->createInstanceFromDescription (*description, rate, maxBlock, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    // Opens and prepares an instance with the given channel count, or fails the test.
    std::unique_ptr<juce::AudioPluginInstance> openPrepared (int channels = 2, double rate = defaultRate)
    {
        auto instance = open (rate);
        if (instance == nullptr)
            return nullptr;
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (instance->setBusesLayout (layout)) << channels << " channels";
        instance->prepareToPlay (rate, maxBlock);
        return instance;
    }
};

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

struct Settings
{
    float drive, blend, page; // normalised, as the host sees them
};

void setAll (juce::AudioProcessor& processor, Settings s)
{
    parameterNamed (processor, "Drive")->setValueNotifyingHost (s.drive);
    parameterNamed (processor, "Blend")->setValueNotifyingHost (s.blend);
    parameterNamed (processor, "Page")->setValueNotifyingHost (s.page);
}

void expectSettings (juce::AudioProcessor& processor, Settings s, const char* when)
{
    EXPECT_NEAR (parameterNamed (processor, "Drive")->getValue(), s.drive, 1.0e-3) << when;
    EXPECT_NEAR (parameterNamed (processor, "Blend")->getValue(), s.blend, 1.0e-3) << when;
    EXPECT_NEAR (parameterNamed (processor, "Page")->getValue(), s.page, 1.0e-3) << when;
}

// Decorrelated programme-like input: a different tone and seeded noise per channel.
void fillInput (juce::AudioBuffer<float>& buffer, int numSamples, double rate, juce::int64 start, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const double hz = 110.0 * (ch + 1.5);
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = double (start + i) / rate;
            samples[i] = float (0.6 * std::sin (juce::MathConstants<double>::twoPi * hz * t)
                                + 0.3 * (random.nextFloat() * 2.0f - 1.0f));
        }
    }
}

// Runs `seconds` of audio in blocks whose sizes vary from 1 to maxBlock; false
// (with a message) at the first block holding a non-finite sample.
::testing::AssertionResult processVaryingBlocks (juce::AudioProcessor& processor, int channels, double rate,
                                                 double seconds, double* peakOut = nullptr)
{
    juce::AudioBuffer<float> buffer (channels, maxBlock);
    juce::MidiBuffer midi;
    juce::Random random (7);
    const juce::int64 total = juce::int64 (seconds * rate);
    const int sizes[] = { 1, 4096, 2, 511, 64, 3, 1024, 17, 4095, 128, 1, 1 };
    double peak = 0.0;
    int which = 0;
    for (juce::int64 done = 0; done < total; ++which)
    {
        const int n = (int) std::min<juce::int64> (sizes[(std::size_t) which % std::size (sizes)], total - done);
        buffer.setSize (channels, n, false, false, true);
        fillInput (buffer, n, rate, done, random);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (ch, i);
                if (! std::isfinite (x))
                    return ::testing::AssertionFailure() << "non-finite output at sample " << done + i << ", channel " << ch;
                peak = std::max (peak, (double) std::abs (x));
            }
        done += n;
    }
    if (peakOut != nullptr)
        *peakOut = peak;
    return ::testing::AssertionSuccess();
}

void processOneBlock (juce::AudioProcessor& processor, int n = 256)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), n);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST_P (HostedFormat, ScansAndOpensColdAndWarm)
{
    auto description = describe();
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->name, "Brandle");
    EXPECT_EQ (description->manufacturerName, "Quillfen Audio");
    EXPECT_FALSE (description->isInstrument);

    // Cold: the first instance of a freshly loaded module; warm: one after it is
    // gone, and two alive at once.
    auto first = open();
    ASSERT_NE (first, nullptr);
    first.reset();
    auto second = open();
    auto third = open();
    ASSERT_NE (second, nullptr);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (second->getName(), "Brandle");
}

TEST_P (HostedFormat, EveryProgramHasAName)
{
    auto instance = open();
    ASSERT_NE (instance, nullptr);
    // (A single program is not listed by the VST3 wrapper; the LV2 one is a preset.)
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        EXPECT_TRUE (instance->getProgramName (i).isNotEmpty()) << "program " << i;
}

TEST_P (HostedFormat, ParametersHaveNamesRangesAndTextThatRoundTrips)
{
    auto instance = open();
    ASSERT_NE (instance, nullptr);
    for (const char* name : { "Drive", "Blend", "Page" })
        ASSERT_NE (parameterNamed (*instance, name), nullptr) << name;

    for (const char* name : { "Drive", "Blend" })
    {
        auto* parameter = parameterNamed (*instance, name);
        EXPECT_TRUE (parameter->isAutomatable()) << name;
        EXPECT_FALSE (parameter->isDiscrete()) << name;
        for (const float value : { 0.0f, 0.25f, 0.425f, 1.0f })
        {
            const auto text = parameter->getText (value, 64);
            EXPECT_NEAR (parameter->getValueForText (text), value, 1.0e-3) << name << " as \"" << text << "\"";
        }
    }
    EXPECT_NEAR (parameterNamed (*instance, "Drive")->getDefaultValue(), 0.0f, 1.0e-6);
    EXPECT_NEAR (parameterNamed (*instance, "Blend")->getDefaultValue(), 1.0f, 1.0e-6);

    // The page: three labelled choices, each reachable by its value and its name.
    auto* page = parameterNamed (*instance, "Page");
    EXPECT_EQ (page->getNumSteps(), 3);
    const juce::StringArray choices { "Rare", "Medium", "Well" };
    for (int i = 0; i < choices.size(); ++i)
    {
        const float value = float (i) / 2.0f;
        EXPECT_EQ (page->getText (value, 64), choices[i]) << "at " << value;
        EXPECT_NEAR (page->getValueForText (choices[i]), value, 1.0e-3) << choices[i];
    }
}

TEST_P (HostedFormat, ProcessesEveryRateLayoutAndBlockSize)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : GetParam().channelCounts)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channels");
            auto instance = openPrepared (channels, rate);
            ASSERT_NE (instance, nullptr);
            setAll (*instance, { 0.8f, 1.0f, 1.0f });
            double peak = 0.0;
            EXPECT_TRUE (processVaryingBlocks (*instance, channels, rate, 0.75, &peak));
            EXPECT_GT (peak, 0.01);
            instance->releaseResources();
        }
}

// The delay of the dry path alone (blend 0): the centre of mass of an
// impulse's response, its delay at low frequencies (the dry path runs through
// the same oversampling filters as the wet one).
double measuredDelay (juce::AudioPluginInstance& instance)
{
    setAll (instance, { 0.5f, 0.0f, 0.0f });
    // Past the blend's glide, then an impulse through the dry path alone.
    EXPECT_TRUE (processVaryingBlocks (instance, 2, defaultRate, 0.5));
    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
    juce::AudioBuffer<float> impulse (2, 256);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    instance.processBlock (impulse, midi);
    double moment = 0.0, sum = 0.0;
    for (int i = 0; i < impulse.getNumSamples(); ++i)
    {
        moment += i * double (impulse.getSample (0, i));
        sum += impulse.getSample (0, i);
    }
    return moment / sum;
}

TEST_P (HostedFormat, ReportsTheDelayOfItsDryPathAsLatency)
{
    auto instance = openPrepared();
    ASSERT_NE (instance, nullptr);
    const double delay = measuredDelay (*instance);
    const int latency = instance->getLatencySamples(); // an LV2 host reads it from the port after a run
    EXPECT_GT (latency, 0);
    EXPECT_NEAR (delay, double (latency), 0.5);
}

// The oversampling settings are saved with the instance but are not host
// parameters: the tests set them as a saved project would, by editing the
// plug-in's own state inside the VST3 component's state.
bool setOversamplingThroughState (juce::AudioPluginInstance& instance, int playback, int render)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return false;
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (component->getAllSubText());
    std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
    int growth = 0;
    for (const auto& [id, value] : { std::pair { std::string ("\"oversampling\""), playback },
                                     std::pair { std::string ("\"renderOversampling\""), render } })
    {
        const auto at = raw.find ("id=" + id + " value=\"");
        if (at == std::string::npos)
            return false;
        const auto start = at + id.size() + 11, end = raw.find ('"', start);
        const auto text = std::to_string (value);
        growth += int (text.size()) - int (end - start);
        raw.replace (start, end - start, text);
    }
    // The plug-in's state starts with the length of its text.
    juce::uint32 length;
    std::memcpy (&length, raw.data() + 4, 4);
    length = juce::ByteOrder::swapIfBigEndian (juce::ByteOrder::swapIfBigEndian (length) + (juce::uint32) growth);
    std::memcpy (raw.data() + 4, &length, 4);
    component->deleteAllTextElements();
    component->addTextElement (juce::MemoryBlock (raw.data(), raw.size()).toBase64Encoding());
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    instance.setStateInformation (edited.getData(), (int) edited.getSize());
    return true;
}

// The level of a frequency in the last 32768 samples of a channel, in dB
// re full scale (Nuttall-windowed, one bin).
double levelAtDb (const juce::AudioBuffer<float>& buffer, double hz, double rate)
{
    constexpr int n = 32768;
    const float* x = buffer.getReadPointer (0) + buffer.getNumSamples() - n;
    std::complex<double> sum;
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = juce::MathConstants<double>::twoPi * i / (n - 1);
        const double w = 0.355768 - 0.487396 * std::cos (t) + 0.144232 * std::cos (2 * t) - 0.012604 * std::cos (3 * t);
        sum += w * x[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * i / rate);
        windowSum += w;
    }
    return 20.0 * std::log10 (std::max (2.0 * std::abs (sum) / windowSum, 1.0e-12));
}

TEST_P (HostedFormat, LatencyFollowsTheOversamplingSettings)
{
    if (juce::String (GetParam().name) != "VST3")
        GTEST_SKIP() << "the LV2 adapter's own tests run the settings through its ports";
    auto instance = openPrepared();
    ASSERT_NE (instance, nullptr);
    std::map<int, int> latencies;
    for (int factor : { 2, 4, 8, 16 })
    {
        ASSERT_TRUE (setOversamplingThroughState (*instance, factor, 0));
        pumpMessages (20);
        instance->prepareToPlay (defaultRate, maxBlock); // as hosts do after a latency change
        latencies[factor] = instance->getLatencySamples();
        EXPECT_NEAR (measuredDelay (*instance), double (latencies[factor]), 0.5) << factor << "x";
    }
    EXPECT_NE (latencies[2], latencies[16]);
}

// Hosts set up their delay compensation when the plug-in is inserted, often
// before activating it: the latency of the current settings is known then.
TEST_P (HostedFormat, ReportsItsLatencyBeforeActivation)
{
    if (juce::String (GetParam().name) != "VST3")
        GTEST_SKIP() << "the framework's LV2 host reads the latency port only after a run; the LV2 adapter's own "
                        "tests read it before";
    const int prepared = openPrepared()->getLatencySamples();
    auto instance = open();
    ASSERT_NE (instance, nullptr);
    // What reaches the host through the message thread comes when it comes: wait for it, generously.
    const auto pumpUntil = [] (const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && ! done(); ++i)
            pumpMessages (10);
    };
    pumpUntil ([&] { return instance->getLatencySamples() == prepared; });
    EXPECT_EQ (instance->getLatencySamples(), prepared);

    // A project that loads another setting before activating.
    ASSERT_TRUE (setOversamplingThroughState (*instance, 8, 0));
    pumpUntil ([&] { return instance->getLatencySamples() != prepared; });
    const int announced = instance->getLatencySamples();
    instance->prepareToPlay (defaultRate, maxBlock);
    EXPECT_EQ (announced, instance->getLatencySamples());
    EXPECT_NE (announced, prepared);
}

TEST_P (HostedFormat, RendersOfflineAtTheRenderSetting)
{
    if (juce::String (GetParam().name) != "VST3")
        GTEST_SKIP() << "the LV2 adapter's own tests switch it through the free-wheeling port";
    // Well at full drive folds the 11th harmonic of a 7997 Hz tone back to
    // 8033 Hz at 2x, and hardly at all at 16x: what is heard says which runs.
    auto instance = openPrepared();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (setOversamplingThroughState (*instance, 2, 16));
    setAll (*instance, { 1.0f, 1.0f, 1.0f });
    const auto folded = [&] (bool offline) {
        instance->setNonRealtime (offline);
        instance->prepareToPlay (defaultRate, 512);
        juce::AudioBuffer<float> tone (2, 65536);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                tone.setSample (c, i, 0.5f * float (std::sin (juce::MathConstants<double>::twoPi * 7997.0 * i / defaultRate)));
        juce::MidiBuffer midi;
        for (int start = 0; start < tone.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> view (tone.getArrayOfWritePointers(), 2, start, 512);
            instance->processBlock (view, midi);
        }
        return levelAtDb (tone, 8033.0, defaultRate);
    };
    EXPECT_GT (folded (false), -40.0);
    const int latency = instance->getLatencySamples(); // covers both settings
    EXPECT_LT (folded (true), -80.0);
    EXPECT_EQ (instance->getLatencySamples(), latency);
    EXPECT_GT (folded (false), -40.0);
}

// The host's own bypass (VST3's bypass parameter, LV2's enabled port) switched
// either way while a tone plays: a fade, never a step larger than the
// signals' own, at any block size.
TEST_P (HostedFormat, HostBypassFadesBothWays)
{
    for (const int block : { 1, 64, 512, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << block);
        auto instance = openPrepared();
        ASSERT_NE (instance, nullptr);
        auto* bypass = instance->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        setAll (*instance, { 0.3f, 1.0f, 0.0f }); // a smooth waveform, so a jump stands out

        const int n = int (0.9 * defaultRate), off = int (0.3 * defaultRate), on = int (0.6 * defaultRate);
        juce::AudioBuffer<float> out (2, n);
        for (int i = 0; i < n; ++i)
            out.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * float (i) / float (defaultRate)));
        out.copyFrom (1, 0, out, 0, 0, n);
        juce::MidiBuffer midi;
        for (int start = 0; start < n;)
        {
            bypass->setValueNotifyingHost (start >= off && start < on ? 1.0f : 0.0f);
            const int len = std::min ({ block, n - start, start < off ? off - start : start < on ? on - start : n - start });
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, len);
            instance->processBlock (view, midi);
            start += len;
        }

        const auto largestStep = [&] (int from, int to) {
            float step = 0.0f;
            for (int i = std::max (from, 1); i < to; ++i)
                step = std::max (step, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));
            return step;
        };
        const int window = int (0.06 * defaultRate) + block;
        const float ownStep = std::max (largestStep (off - 2 * window, off - window), largestStep (on - 2 * window, on - window));
        EXPECT_LE (largestStep (off - window, off + window), 1.25f * ownStep) << "into bypass";
        EXPECT_LE (largestStep (on - window, on + window), 1.25f * ownStep) << "out of bypass";
    }
}

// A DAW that keeps its plug-ins running while stopped and never resets them,
// then exports: whatever ran before, the same stretch of the timeline gives
// the same bits as a fresh instance playing it. The host's transport reaches
// the plug-in as each format carries it (a VST3 process context, an LV2
// time:Position).
TEST_P (HostedFormat, TheSameStretchGivesTheSameBitsWhateverRanBefore)
{
    using Head = processor_testing::TestPlayHead;
    constexpr int block = 512;
    constexpr juce::int64 from = 48000 * 30;
    const Settings medium { 0.7f, 1.0f, 0.5f };
    juce::AudioBuffer<float> music (2, block * 40);
    juce::Random random (3);
    fillInput (music, music.getNumSamples(), defaultRate, 0, random);
    const auto run = [&] (juce::AudioProcessor& p, Head& head, bool playing, juce::AudioBuffer<float> audio) {
        juce::MidiBuffer midi;
        head.playing = playing;
        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, block);
            p.processBlock (view, midi);
            if (playing)
                *head.time += block;
        }
        return audio;
    };
    auto fresh = open(), standing = open();
    ASSERT_NE (fresh, nullptr);
    ASSERT_NE (standing, nullptr);
    Head freshHead, standingHead;
    fresh->setPlayHead (&freshHead);
    fresh->prepareToPlay (defaultRate, block);
    setAll (*fresh, medium);
    standing->setPlayHead (&standingHead);
    standing->prepareToPlay (defaultRate, block);
    setAll (*standing, medium);
    pumpMessages (50);

    freshHead.time = from;
    const auto expected = run (*fresh, freshHead, true, music);
    juce::AudioBuffer<float> silence (2, block * 200);
    silence.clear();
    for (int pass = 0; pass < 2; ++pass)
    {
        standingHead.time = from;
        run (*standing, standingHead, false, silence);
        const auto got = run (*standing, standingHead, true, music);
        float largest = 0.0f; // 0 only when every sample is the same
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < got.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (got.getSample (c, i) - expected.getSample (c, i)));
        EXPECT_EQ (largest, 0.0f) << "pass " << pass;
    }
    fresh->releaseResources();
    standing->releaseResources();
}

// What a DAW does when a project is saved and reopened: the values come back,
// and the host's own view of them (what its controls and automation lanes
// start from) is the restored one too. An LV2 host learns the values from the
// plug-in's messages, so each case reads them after one block.
struct StateCase
{
    const char* name;
    bool freshInstance; // restored into a new instance, as on reopening a project
    bool prepared;      // the instance is prepared (playing) when the state arrives
};

TEST_P (HostedFormat, StateRestoresValuesTheHostCanRead)
{
    const StateCase cases[] = {
        { "same instance, after other values were played", false, true },
        { "reopened project, restored before any block", true, false },
        { "reopened project, restored while playing", true, true },
    };
    const Settings saved { 0.8f, 0.5f, 0.5f };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto original = openPrepared();
        ASSERT_NE (original, nullptr);
        setAll (*original, saved);
        processOneBlock (*original);
        juce::MemoryBlock state;
        original->getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);

        std::unique_ptr<juce::AudioPluginInstance> reopened;
        juce::AudioPluginInstance* target = original.get();
        if (c.freshInstance)
        {
            reopened = c.prepared ? openPrepared() : open();
            ASSERT_NE (reopened, nullptr);
            target = reopened.get();
        }
        else
        {
            setAll (*original, { 0.1f, 1.0f, 0.0f });
            processOneBlock (*original);
        }
        target->setStateInformation (state.getData(), (int) state.getSize());
        if (! c.prepared)
            target->prepareToPlay (defaultRate, maxBlock);
        processOneBlock (*target);
        pumpMessages (20);
        expectSettings (*target, saved, "after the restore and one block");

        // And the plug-in itself holds them: its own state, saved again, carries them.
        juce::MemoryBlock again;
        target->getStateInformation (again);
        auto check = open();
        ASSERT_NE (check, nullptr);
        check->setStateInformation (again.getData(), (int) again.getSize());
        check->prepareToPlay (defaultRate, maxBlock);
        processOneBlock (*check);
        expectSettings (*check, saved, "saved again from the restored instance");
    }
}

// Opened twice, resized by the user in between: the second opening, and the
// project opened again in a new instance, come up at the user's size.
TEST_P (HostedFormat, EditorReopensAtTheSizeTheUserLeft)
{
    auto instance = openPrepared();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    const auto openedSize = [&] (juce::AudioPluginInstance& plugin, std::function<void (juce::AudioProcessorEditor&)> then) {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            return juce::Rectangle<int>();
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (300);
        const auto size = editor->getLocalBounds();
        processOneBlock (plugin);
        // The framework's X11 embedding answers a resize of the plug-in's
        // window with a call it posts holding a raw pointer to itself, so
        // everything a resize stirs up must have run before the window goes.
        if (then)
            then (*editor);
        pumpMessages (then ? 600 : 100);
        editor.reset();
        pumpMessages (50);
        return size;
    };
    EXPECT_EQ (openedSize (*instance, [] (juce::AudioProcessorEditor& e) { e.setSize (800, 800); }),
               juce::Rectangle<int> (560, 560));
    EXPECT_EQ (openedSize (*instance, {}), juce::Rectangle<int> (800, 800));

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto reopened = openPrepared();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (openedSize (*reopened, {}), juce::Rectangle<int> (800, 800));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedFormat, ::testing::ValuesIn (hostedFormats()),
                          [] (const ::testing::TestParamInfo<FormatCase>& c) { return std::string (c.param.name); });
