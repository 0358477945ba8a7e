/*
 * Feeds hand-built byte blocks to the state reader and checks its two levels of failure. A block
 * whose framing or markup has the wrong shape gives no result at all, while a well-formed block
 * with a bad setting gives a list in which that setting keeps its id but has no value. The helpers
 * build the markup first and then wrap it in the binary header, so a case can spoil either layer
 * alone.
 */
#include "processor/StateReader.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A state as the framework writes one: magic, text length, UTF-8 text, NUL.
std::vector<char> stateBytes (const std::string& text)
{
    // The length counts the text without its closing NUL.
    const juce::uint32 magic = 0x21324356, length = (juce::uint32) text.size();
    std::string bytes;
    // Shifting out the low byte first gives little-endian order on any host: the magic becomes 56
    // 43 32 21, the same bytes the hand-written case below starts with.
    for (const juce::uint32 word : { magic, length })
        for (int i = 0; i < 4; ++i)
            bytes += char ((word >> (8 * i)) & 0xff);
    bytes += text;
    bytes += '\0';
    return { bytes.begin(), bytes.end() };
}

std::string ourState (const std::string& params)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?> <STATE>)" + params + "</STATE>";
}

// The elements are opened and not closed. Each level adds 7 bytes, so 50000 levels make the 350 KB
// named in the case list.
std::string nested (int depth)
{
    std::string text = R"(<STATE><PARAM id="drive" value="5"/>)";
    for (int i = 0; i < depth; ++i)
        text += "<PARAM>";
    return text;
}
} // namespace

// Bytes that are not a state of ours are refused before any general parser
// sees them, whatever they hold.
TEST (StateReader, RefusesWhatIsNotOurShape)
{
    // The length of 8 covers the seven bytes of the root tag and 0xc3, which announces a two-byte
    // character. A decoder that believes it would take the NUL as the second byte and run on past
    // the end.
    const char utf8LeadAtEnd[] = { 0x56, 0x43, 0x32, 0x21, 0x08, 0x00, 0x00, 0x00,
                                   0x3c, 0x53, 0x54, 0x41, 0x54, 0x45, 0x3e, char (0xc3), 0x00 };
    std::vector<char> lyingLength = stateBytes (ourState (R"(<PARAM id="drive" value="5"/>)"));
    // Byte 4 is the lowest byte of the length. The text is 83 bytes long, and the header now
    // claims 255.
    lyingLength[4] = char (0xff);
    std::vector<char> wrongMagic = stateBytes (ourState (""));
    wrongMagic[0] = 'X';

    // Most cases spoil one thing in an otherwise plausible state. The string with a NUL inside
    // needs its explicit length of 30, since construction from a plain literal would stop at the
    // NUL. The entity case would decode to 5 in a general XML parser, yet it has to be refused
    // here.
    const struct
    {
        const char* name;
        std::vector<char> bytes;
    } cases[] = {
        { "a UTF-8 lead byte before the terminator", { std::begin (utf8LeadAtEnd), std::end (utf8LeadAtEnd) } },
        { "50 000 nested elements (350 KB)", stateBytes (nested (50000)) },
        { "nesting within the size limit", stateBytes (nested (1500)) },
        { "over the size limit", stateBytes (ourState (std::string (state_reader::maxStateBytes, ' '))) },
        { "length beyond the data", lyingLength },
        { "no magic", wrongMagic },
        { "header only", std::vector<char> (8, 0) },
        { "invalid UTF-8", stateBytes (ourState ("<PARAM id=\"drive\" value=\"5\xff\"/>")) },
        { "NUL inside the text", stateBytes (ourState (std::string ("<PARAM id=\"drive\"\0 value=\"5\"/>", 30))) },
        { "another root", stateBytes ("<OTHER/>") },
        { "an element inside a parameter", stateBytes (ourState (R"(<PARAM id="drive" value="5"><X/></PARAM>)")) },
        { "text between elements", stateBytes (ourState (R"(hello<PARAM id="drive" value="5"/>)")) },
        { "unclosed root", stateBytes (R"(<STATE><PARAM id="drive" value="5"/>)") },
        { "trailing content", stateBytes (ourState ("") + "<STATE/>") },
        { "a parameter without an id", stateBytes (ourState (R"(<PARAM value="5"/>)")) },
        { "an entity in a value", stateBytes (ourState (R"(<PARAM id="drive" value="&#53;"/>)")) },
        { "unquoted attribute", stateBytes (ourState (R"(<PARAM id=drive value="5"/>)")) },
        { "attributes run together", stateBytes (ourState (R"(<PARAM id="drive"value="5"/>)")) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (state_reader::read (c.bytes.data(), c.bytes.size()).has_value()) << c.name;
    // A null pointer must be refused even when the size claims data.
    EXPECT_FALSE (state_reader::read (nullptr, 100).has_value());
}

// A damaged setting is marked as such; the state itself still reads, so the
// other settings load.
TEST (StateReader, MarksDamagedSettings)
{
    // The value matters where good is true; in the other rows it is a filler. 1e39 is a valid
    // double but exceeds the largest float, about 3.4e38, so it counts as damaged.
    const struct
    {
        const char* name;
        std::string param;
        bool good;
        float value;
    } cases[] = {
        { "plain", R"(<PARAM id="drive" value="42.5"/>)", true, 42.5f },
        { "closing tag, single quotes, spaces", R"(<PARAM  id = 'drive' value='7' ></PARAM >)", true, 7.0f },
        { "negative with exponent", R"(<PARAM id="drive" value="-1.5e1"/>)", true, -15.0f },
        { "not a number", R"(<PARAM id="drive" value="nan"/>)", false, 0.0f },
        { "infinite", R"(<PARAM id="drive" value="-inf"/>)", false, 0.0f },
        { "beyond every float", R"(<PARAM id="drive" value="1e999999999999"/>)", false, 0.0f },
        { "beyond float range", R"(<PARAM id="drive" value="1e39"/>)", false, 0.0f },
        { "trailing junk", R"(<PARAM id="drive" value="5abc"/>)", false, 0.0f },
        { "empty value", R"(<PARAM id="drive" value=""/>)", false, 0.0f },
        { "no value", R"(<PARAM id="drive"/>)", false, 0.0f },
        { "repeated value", R"(<PARAM id="drive" value="50" value="nan"/>)", false, 0.0f },
        { "repeated id", R"(<PARAM id="drive" id="blend" value="50"/>)", false, 0.0f },
        { "unknown attribute", R"(<PARAM id="drive" value="50" extra="1"/>)", false, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An intact second setting follows the one under test, to show that damage does not spread
        // to its neighbour.
        const auto bytes = stateBytes (ourState (c.param + R"(<PARAM id="blend" value="30"/>)"));
        const auto params = state_reader::read (bytes.data(), bytes.size());
        ASSERT_TRUE (params.has_value());
        ASSERT_EQ (params->size(), 2u);
        // This holds for the repeated id as well: the first one, drive, stays.
        EXPECT_EQ ((*params)[0].id, "drive");
        EXPECT_EQ ((*params)[0].value.has_value(), c.good);
        if (c.good)
        {
            EXPECT_FLOAT_EQ (*(*params)[0].value, c.value);
        }
        // An empty optional is unequal to any number, so this also checks that the value is
        // present.
        EXPECT_EQ ((*params)[1].value, 30.0f);
    }

    // A state without settings is valid and gives an empty list, which is different from a
    // refusal.
    const auto empty = stateBytes ("<STATE/>");
    const auto none = state_reader::read (empty.data(), empty.size());
    ASSERT_TRUE (none.has_value());
    EXPECT_TRUE (none->empty());
}
