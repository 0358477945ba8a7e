/*
 * Checks what the processor saves and loads as its state, which bus layouts it accepts and how its
 * parameters present themselves to a host. The helpers read and set plain values, save a state to
 * bytes or build one by hand; the tests load such bytes into new or already changed processors and
 * compare the values or the whole state. Each test makes its own processors, so they can run in
 * any order, and none of them prepares or plays audio.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// Raw values are in plain units, such as 50 for half drive, not the 0 to 1 form that
// setValueNotifyingHost takes.
float rawValue (BrandleProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

void setPlain (BrandleProcessor& p, const char* id, float plain) { p.setPlain (id, plain); }

juce::MemoryBlock stateOf (BrandleProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The tests fill this by position, so the order of the fields matters: { 42.5f, 63.0f, 2.0f } is
// drive 42.5, blend 63 and the page with index 2.
struct ParameterValues
{
    float drive, blend, page;
};

ParameterValues valuesOf (BrandleProcessor& p)
{
    return { rawValue (p, "drive"), rawValue (p, "blend"), rawValue (p, "page") };
}

void setAll (BrandleProcessor& p, ParameterValues v)
{
    setPlain (p, "drive", v.drive);
    setPlain (p, "blend", v.blend);
    setPlain (p, "page", v.page);
}

// A saved state with the given PARAM elements, as some host or older build may have written it.
juce::MemoryBlock stateWith (const juce::String& params)
{
    // The binary form is put together by hand so that the text reaches the loader character for
    // character, repeated attributes included, instead of being parsed and written again first. It
    // is four magic bytes, the text length as a little-endian 32-bit number, the UTF-8 text and a
    // closing zero.
    const juce::String text = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?><STATE>)") + params + "</STATE>";
    juce::MemoryBlock bytes;
    bytes.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8());
    bytes.append (&length, 4);
    // The zero is appended with the text but not counted in the length field.
    bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return bytes;
}

// Every parameter value a saved state holds is one its parameter can take.
void expectLegalValues (BrandleProcessor& p, const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_NE (xml, nullptr);
    for (auto* parameter : p.getParameters())
    {
        // The cast is unchecked and relies on all the parameters being ranged ones, as the two
        // floats and the choice are.
        const auto& ranged = *static_cast<juce::RangedAudioParameter*> (parameter);
        auto* element = xml->getChildByAttribute ("id", ranged.paramID);
        ASSERT_NE (element, nullptr);
        const float value = (float) element->getDoubleAttribute ("value");
        const auto& range = ranged.getNormalisableRange();
        EXPECT_GE (value, range.start) << ranged.paramID;
        EXPECT_LE (value, range.end) << ranged.paramID;
        // Snapping leaves a legal value as it is, so an exact match proves that the value lies on
        // a step. With a step of 0.1, 28.1 passes, while 28.14 would snap to 28.1 and fail.
        EXPECT_EQ (value, range.snapToLegalValue (value)) << ranged.paramID;
    }
}

// The values a new instance has after loading the state, as on reopening a project.
void expectReopensWith (const juce::MemoryBlock& state, ParameterValues expected)
{
    BrandleProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    const auto v = valuesOf (reopened);
    EXPECT_FLOAT_EQ (v.drive, expected.drive);
    EXPECT_FLOAT_EQ (v.blend, expected.blend);
    EXPECT_FLOAT_EQ (v.page, expected.page);
}
} // namespace

TEST (ProcessorState, FreshStateHoldsTheDefaultParamsAndSettings)
{
    BrandleProcessor p;
    const auto block = stateOf (p);
    // Nine bytes are the frame alone: four of magic, four of length and the closing zero.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // The bytes of "VC2!" are 56 43 32 21 in hex, which read as a little-endian number give
    // 0x21324356.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    // Three parameters and four settings. Anything new that is saved has to be added to this count
    // and to the map below.
    EXPECT_EQ (xml->getNumChildElements(), 7);

    // A map would hide a repeated id, but seven elements that give seven different keys leave no
    // room for one.
    std::map<juce::String, double> values;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    }
    EXPECT_EQ (values, (std::map<juce::String, double> { { "drive", 0.0 }, { "blend", 100.0 }, { "page", 0.0 },
                                                         { "oversampling", 2.0 }, { "renderOversampling", 0.0 },
                                                         { "editorWidth", 0.0 }, { "editorHeight", 0.0 } }));
}

TEST (ProcessorState, RoundTripRestoresEveryParameter)
{
    BrandleProcessor source;
    setAll (source, { 42.5f, 63.0f, 2.0f });
    const auto block = stateOf (source);
    expectReopensWith (block, { 42.5f, 63.0f, 2.0f });

    // Loading the defaults over changed values must really bring the drive back from 42.5 to 0, so
    // a default in a state may not be treated as nothing to do.
    BrandleProcessor target;
    target.setStateInformation (block.getData(), (int) block.getSize());
    BrandleProcessor fresh;
    const auto defaults = stateOf (fresh);
    target.setStateInformation (defaults.getData(), (int) defaults.getSize());
    EXPECT_FLOAT_EQ (rawValue (target, "drive"), 0.0f);
}

TEST (ProcessorState, DamagedStatesChangeNothing)
{
    BrandleProcessor reference;
    // The good state holds drive 50 while the cases below start at 33.3, so a damaged copy that
    // loads after all shows as a changed drive.
    setPlain (reference, "drive", 50.0f);
    const auto good = stateOf (reference);

    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), otherRoot);

    // Half the bytes, with a header that still promises the whole text.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);

    juce::MemoryBlock wrongMagic (good);
    // Flips bits in the first magic byte only, which turns 'V' (0x56) into 0x03.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x55;

    // The text stays whole, but the length field claims 0x7fffffff bytes, about two billion. A
    // loader that believed it would read far past the end.
    juce::MemoryBlock lyingLength (good);
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (lyingLength.getData()) + 4) = 0x7fffffff;

    juce::MemoryBlock notXml;
    {
        // Borrows the frame of a real state: it is cut down to the eight bytes of magic and
        // length, the garbage and its zero are appended, and the length is set to match. Only the
        // text is then wrong, so the refusal has to come from the XML parser and not from the
        // header.
        juce::XmlElement dummy ("STATE");
        juce::AudioProcessor::copyXmlToBinary (dummy, notXml);
        const juce::String garbage ("<<<not xml at all");
        notXml.setSize (8);
        notXml.append (garbage.toRawUTF8(), garbage.getNumBytesAsUTF8() + 1);
        *reinterpret_cast<juce::uint32*> (static_cast<char*> (notXml.getData()) + 4) =
            juce::ByteOrder::swapIfBigEndian ((juce::uint32) garbage.getNumBytesAsUTF8());
    }

    // Frame and XML are sound here and only the values are unusable. All three parameters are
    // given, so none keeps its value merely because the state leaves it out.
    const juce::String nanXmlText (R"(<?xml version="1.0" encoding="UTF-8"?><STATE><PARAM id="drive" value="nan"/>)"
                                   R"(<PARAM id="blend" value="inf"/><PARAM id="page" value="-inf"/></STATE>)");
    juce::MemoryBlock nanValues;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (nanXmlText), nanValues);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "empty", {} },
        { "other root", otherRoot },
        { "truncated", truncated },
        { "no magic", wrongMagic },
        { "length beyond data", lyingLength },
        { "not xml", notXml },
        { "non-finite values", nanValues },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrandleProcessor p;
        setPlain (p, "drive", 33.3f);
        setPlain (p, "blend", 44.4f);
        setPlain (p, "page", 1.0f);
        // Read back instead of compared with 33.3 and 44.4, because rounding to a step may move a
        // float by its last bit and the comparisons below are exact.
        const auto before = valuesOf (p);
        p.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        const auto after = valuesOf (p);
        EXPECT_EQ (after.drive, before.drive);
        EXPECT_EQ (after.blend, before.blend);
        EXPECT_EQ (after.page, before.page);
    }
    BrandleProcessor p;
    // A null pointer whose size claims 100 bytes has to be refused before a byte is read; the
    // drive stays at its default.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (rawValue (p, "drive"), 0.0f);
}

// A host can set a value that is not a number (the framework's own setter
// lets it through to the continuous parameters; the page's choice rounds it to
// a choice itself); the project must still reopen as the user had it.
TEST (ProcessorState, ANonFiniteValueIsNeverSaved)
{
    for (const char* bad : { "drive", "blend" })
    {
        SCOPED_TRACE (bad);
        BrandleProcessor p;
        setAll (p, { 80.0f, 60.0f, 2.0f });
        // The NaN arrives by the host's route after good values were set. The save must fall back
        // to those, 80 for the drive or 60 for the blend, and not to the defaults of 0 and 100.
        p.parameters.getParameter (bad)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        const auto saved = stateOf (p);
        // Asserted first, since a state refused as a whole would leave the new instance at its
        // defaults and make the failure below harder to read.
        ASSERT_TRUE (BrandleProcessor::isLoadableState (saved.getData(), saved.getSize()));
        expectReopensWith (saved, { 80.0f, 60.0f, 2.0f });
    }
}

// One damaged setting keeps its current value; the others load.
TEST (ProcessorState, ADamagedSettingKeepsItsValueAndTheOthersLoad)
{
    const struct
    {
        const char* name;
        const char* drive;
    } cases[] = {
        { "not a number", R"(<PARAM id="drive" value="nan"/>)" },
        { "overflowing exponent", R"(<PARAM id="drive" value="1e999999999999"/>)" },
        { "repeated attribute", R"(<PARAM id="drive" value="50" value="nan"/>)" },
        { "repeated setting", R"(<PARAM id="drive" value="50"/><PARAM id="drive" value="60"/>)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Blend 25 and page 1 differ from the defaults of 100 and 0, so they can only have come
        // from this state.
        const auto bytes = stateWith (juce::String (c.drive) + R"(<PARAM id="blend" value="25"/><PARAM id="page" value="1"/>)");

        BrandleProcessor p;
        // No case offers 33, not even as one of a repeated pair, so another drive after loading
        // means that a damaged value was taken over.
        setPlain (p, "drive", 33.0f);
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        const auto v = valuesOf (p);
        EXPECT_FLOAT_EQ (v.drive, 33.0f);
        EXPECT_FLOAT_EQ (v.blend, 25.0f);
        EXPECT_FLOAT_EQ (v.page, 1.0f);

        // And what it saves next is a state it loads again in full.
        expectReopensWith (stateOf (p), { 33.0f, 25.0f, 1.0f });
    }
}

TEST (ProcessorLayout, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    // Matching sides are not enough: disabled, 5.1 and LCR match as well and are still refused.
    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
    };

    BrandleProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // This only asks and leaves the layout in use unchanged, so one processor serves all the
        // cases.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted);
    }

    // Here the number of buses already differs from the processor's own, before any channel set
    // can be compared.
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (p.checkBusesLayoutSupported (noBuses));
}

TEST (ProcessorParameters, OrderRangesDefaultsAndLabels)
{
    BrandleProcessor p;
    const auto& params = p.getParameters();
    // Asserted because the code below indexes 0 to 2 directly. The state saves seven values, but
    // the oversampling and editor size settings must not appear in the host's list.
    ASSERT_EQ (params.size(), 3);

    // Both arrays are matched to the list by index, so a parameter that is moved or inserted fails
    // here even if its id is right.
    const char* ids[] = { "drive", "blend", "page" };
    const char* names[] = { "Drive", "Blend", "Page" };
    for (int i = 0; i < 3; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, ids[i]);
        EXPECT_EQ (withId->getName (100), names[i]);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
    }

    for (int i = 0; i < 2; ++i)
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->range.start, 0.0f);
        EXPECT_EQ (f->range.end, 100.0f);
        EXPECT_FLOAT_EQ (f->range.interval, 0.1f);
        EXPECT_EQ (f->range.skew, 1.0f);
        EXPECT_EQ (f->getLabel(), "%");
    }
    // Defaults are reported in the 0 to 1 form and converted to plain units first: a blend default
    // of 1 is 100 percent.
    EXPECT_FLOAT_EQ (dynamic_cast<juce::AudioParameterFloat*> (params[0])->convertFrom0to1 (params[0]->getDefaultValue()), 0.0f);
    EXPECT_FLOAT_EQ (dynamic_cast<juce::AudioParameterFloat*> (params[1])->convertFrom0to1 (params[1]->getDefaultValue()), 100.0f);

    auto* page = dynamic_cast<juce::AudioParameterChoice*> (params[2]);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->choices, juce::StringArray ({ "Rare", "Medium", "Well" }));
    EXPECT_EQ (page->getIndex(), 0);
    // The choice class keeps these two overrides private, so they are called through the base
    // class.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (page)->getNumSteps(), 3);
    EXPECT_TRUE (static_cast<juce::AudioProcessorParameter*> (page)->isDiscrete());
    EXPECT_TRUE (page->getLabel().isEmpty());
}

TEST (ProcessorParameters, FixedAnswers)
{
    BrandleProcessor p;
    EXPECT_EQ (p.getName(), "Brandle");
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default"); // validators and LV2 preset lists need a name
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");

    for (float page : { 0.0f, 1.0f, 2.0f })
        for (float drive : { 0.0f, 100.0f })
        {
            // The tail must be zero at both ends of the drive on each page, so it may not depend
            // on either.
            setPlain (p, "page", page);
            setPlain (p, "drive", drive);
            EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
        }

    // The factory returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    EXPECT_NE (dynamic_cast<BrandleProcessor*> (created.get()), nullptr);
}

// LV2 hosts (and the framework's LV2 wrapper) set the page by its plain value,
// the choice index: 1.0 must select Medium.
TEST (ProcessorParameters, PlainPageValuesSelectTheirChoice)
{
    BrandleProcessor p;
    auto* page = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("page"));
    ASSERT_NE (page, nullptr);
    const char* names[] = { "Rare", "Medium", "Well" };
    for (int i = 0; i < 3; ++i)
    {
        // Three choices lie at 0, 0.5 and 1 in normalised form, so index 1 goes in as 0.5 and must
        // read back as 1.0.
        page->setValueNotifyingHost (page->convertTo0to1 (float (i)));
        EXPECT_EQ (page->getCurrentChoiceName(), names[i]);
        EXPECT_EQ (p.parameters.getRawParameterValue ("page")->load(), float (i));
    }
}

// Hosts compare a plug-in's state to tell whether a project changed: the same
// values and settings must always save to the same bytes, however they came.
TEST (ProcessorState, SaveLoadSaveGivesTheSameBytes)
{
    const struct
    {
        const char* name;
        std::function<void (BrandleProcessor&)> set;
    } cases[] = {
        { "defaults", [] (BrandleProcessor&) {} },
        { "every value and setting moved", [] (BrandleProcessor& p) {
             setAll (p, { 42.5f, 63.0f, 2.0f });
             p.setOversampling (8);
             p.setRenderOversampling (16);
             p.setEditorSize (800, 760);
         } },
        { "settings changed before the values", [] (BrandleProcessor& p) {
             p.setRenderOversampling (4);
             p.setEditorSize (700, 700);
             setAll (p, { 0.1f, 100.0f, 1.0f });
         } },
        // What a host may send: normalised values beyond 0..1 and between the steps.
        { "values beyond the range", [] (BrandleProcessor& p) {
             // Taken as they come, these would be a blend of 197, a drive of minus infinity and a
             // page index of 6, while the ranges end at 100, 0 and 2.
             p.parameters.getParameter ("blend")->setValueNotifyingHost (1.97f);
             p.parameters.getParameter ("drive")->setValueNotifyingHost (-std::numeric_limits<float>::infinity());
             p.parameters.getParameter ("page")->setValueNotifyingHost (3.0f);
         } },
        { "a value between the steps", [] (BrandleProcessor& p) {
             // This is a drive of about 28.100004, a hair off the step at 28.1.
             p.parameters.getParameter ("drive")->setValueNotifyingHost (0.28100004f);
         } },
        // The framework keeps a loaded value as it came when the parameter
        // already stood where the value clamps to and had been saved there.
        { "a state off the range and the steps after values", [] (BrandleProcessor& p) {
             // These put the blend at 100, the drive at 28.1 and the page at 1. The state loaded
             // below holds 100.1, 28.100004 and 1.4, which clamp or round to those same three
             // values.
             p.parameters.getParameter ("blend")->setValueNotifyingHost (1.97f);
             p.parameters.getParameter ("drive")->setValueNotifyingHost (0.281f);
             p.parameters.getParameter ("page")->setValueNotifyingHost (0.5f);
             // The bytes are dropped; the call is there for the save itself, without which the
             // case described above would not arise.
             stateOf (p);
             const auto bytes = stateWith (R"(<PARAM id="drive" value="28.10000419616699"/>)"
                                           R"(<PARAM id="blend" value="100.0999984741211"/><PARAM id="page" value="1.4"/>)");
             p.setStateInformation (bytes.getData(), (int) bytes.getSize());
         } },
        { "a state below the range after values", [] (BrandleProcessor& p) {
             // The same situation at the lower end: all three stand at 0, and the state then
             // offers -5, -1e30 and -2, which clamp to 0 as well.
             p.parameters.getParameter ("drive")->setValueNotifyingHost (-1.0f);
             p.parameters.getParameter ("blend")->setValueNotifyingHost (-std::numeric_limits<float>::infinity());
             p.parameters.getParameter ("page")->setValueNotifyingHost (-3.0f);
             stateOf (p);
             const auto bytes = stateWith (R"(<PARAM id="drive" value="-5"/><PARAM id="blend" value="-1e30"/>)"
                                           R"(<PARAM id="page" value="-2"/>)");
             p.setStateInformation (bytes.getData(), (int) bytes.getSize());
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrandleProcessor source;
        c.set (source);
        const auto first = stateOf (source);
        expectLegalValues (source, first);
        BrandleProcessor reopened;
        reopened.setStateInformation (first.getData(), (int) first.getSize());
        const auto second = stateOf (reopened);
        // Skips the eight header bytes and leaves out the closing zero, nine in all, so that a
        // mismatch prints as readable XML. The comparison of the whole blocks below covers the
        // header too.
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) first.getData() + 8, (int) first.getSize() - 9),
                   juce::String::fromUTF8 ((const char*) second.getData() + 8, (int) second.getSize() - 9));
        EXPECT_TRUE (first == second);
        // And once more into the instance that saved it.
        source.setStateInformation (second.getData(), (int) second.getSize());
        EXPECT_TRUE (stateOf (source) == first);
    }
}
