/*
 * Turns the bytes of a saved state into parameter ids and values, or into nothing when the text
 * departs from the expected form. read checks size, header and encoding, then readXml walks the
 * text with one Cursor from the root tag to the end. paramFrom judges each PARAM tag: a damaged
 * one stays in the list without a value, while a missing id refuses the whole state. Attributes
 * are views into the caller's buffer, so ids are copied into strings before they are returned.
 */
#include "StateReader.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace state_reader
{
namespace
{
constexpr std::uint32_t xmlMagic = 0x21324356; // the framework's copyXmlToBinary header
constexpr std::size_t headerSize = 8;

struct Attribute
{
    std::string_view name, value;
};

// A cursor over the XML text; every step either advances past what it
// expects and returns true, or leaves the text unread and returns false.
class Cursor
{
public:
    explicit Cursor (std::string_view text) : rest (text) {}

    bool atEnd() const { return rest.empty(); }

    void skipSpace()
    {
        while (! rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\n' || rest[0] == '\r'))
            rest.remove_prefix (1);
    }

    bool take (std::string_view token)
    {
        if (rest.substr (0, token.size()) != token)
            return false;
        rest.remove_prefix (token.size());
        return true;
    }

    // Everything up to and including `end`.
    bool skipPast (std::string_view end)
    {
        const auto at = rest.find (end);
        if (at == std::string_view::npos)
            return false;
        rest.remove_prefix (at + end.size());
        return true;
    }

    std::string_view name()
    {
        std::size_t n = 0;
        while (n < rest.size() && (std::isalnum ((unsigned char) rest[n]) != 0 || rest[n] == '_' || rest[n] == '-'))
            ++n;
        const auto result = rest.substr (0, n);
        rest.remove_prefix (n);
        return result;
    }

    // name="value" (or 'value'); values holding markup or entities are not ours.
    std::optional<Attribute> attribute()
    {
        // Works on a copy of the cursor, so a failure at any point leaves this one where it was.
        Cursor c = *this;
        Attribute a;
        a.name = c.name();
        c.skipSpace();
        if (a.name.empty() || ! c.take ("="))
            return std::nullopt;
        c.skipSpace();
        if (c.rest.empty() || (c.rest[0] != '"' && c.rest[0] != '\''))
            return std::nullopt;
        const char quote = c.rest[0];
        c.rest.remove_prefix (1);
        const auto end = c.rest.find (quote);
        if (end == std::string_view::npos)
            return std::nullopt;
        a.value = c.rest.substr (0, end);
        if (a.value.find_first_of ("<&") != std::string_view::npos)
            return std::nullopt;
        c.rest.remove_prefix (end + 1);
        *this = c;
        return a;
    }

    // The attributes of a start tag, up to its '>' or '/>'; false when malformed.
    bool attributes (std::vector<Attribute>& out, bool& selfClosing)
    {
        for (;;)
        {
            // Whitespace must come before each attribute but not before the closing bracket:
            // id="a"value="1" fails at value, while id="a"/> passes.
            const bool spaced = ! rest.empty() && std::isspace ((unsigned char) rest[0]) != 0;
            skipSpace();
            selfClosing = take ("/>");
            if (selfClosing || take (">"))
                return true;
            if (! spaced)
                return false;
            const auto a = attribute();
            if (! a)
                return false;
            out.push_back (*a);
        }
    }

private:
    std::string_view rest;
};

// A finite number and nothing else, read the same in every locale.
std::optional<float> parseValue (std::string_view text)
{
    double v = 0.0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), v);
    // The number must use up the whole text, so "0.5x" and an empty text fail. Finiteness is
    // tested after narrowing to float: 1e39 fits a double but is refused here.
    if (error != std::errc() || end != text.data() + text.size() || ! std::isfinite ((float) v))
        return std::nullopt;
    return (float) v;
}

// One PARAM element's attributes: exactly one id and one value, nothing else.
std::optional<Param> paramFrom (const std::vector<Attribute>& attributes)
{
    const Attribute* id = nullptr;
    const Attribute* value = nullptr;
    bool damaged = false;
    for (const auto& a : attributes)
    {
        // An unknown name or a second id or value marks the element as damaged; the first one seen
        // keeps its slot.
        const Attribute** slot = a.name == "id" ? &id : a.name == "value" ? &value : nullptr;
        if (slot == nullptr || *slot != nullptr)
            damaged = true;
        else
            *slot = &a;
    }
    if (id == nullptr || id->value.empty())
        return std::nullopt;
    Param p { std::string (id->value), std::nullopt };
    if (! damaged && value != nullptr)
        p.value = parseValue (value->value);
    return p;
}

std::optional<std::vector<Param>> readXml (std::string_view text)
{
    Cursor c (text);
    c.skipSpace();
    if (c.take ("<?xml") && ! c.skipPast ("?>"))
        return std::nullopt;
    c.skipSpace();

    std::vector<Attribute> rootAttributes;
    bool empty = false;
    // The tag name needs no check of its own end: in "<STATES" the S left over is neither space
    // nor bracket, so attributes refuses it. The root's attributes are checked for form and then
    // ignored.
    if (! c.take ("<STATE") || ! c.attributes (rootAttributes, empty))
        return std::nullopt;

    std::vector<Param> params;
    // A self-closed root skips the loop and gives an empty list, which still counts as a state,
    // unlike nullopt.
    while (! empty)
    {
        c.skipSpace();
        if (c.take ("</STATE"))
        {
            c.skipSpace();
            if (! c.take (">"))
                return std::nullopt;
            break;
        }
        std::vector<Attribute> attributes;
        bool selfClosing = false;
        if (! c.take ("<PARAM") || ! c.attributes (attributes, selfClosing))
            return std::nullopt;
        if (! selfClosing)
        {
            c.skipSpace();
            // The comma operator skips space before the bracket, so "</PARAM >" is accepted too.
            if (! c.take ("</PARAM") || (c.skipSpace(), ! c.take (">")))
                return std::nullopt;
        }
        if (auto p = paramFrom (attributes))
            params.push_back (std::move (*p));
        else
            return std::nullopt;
    }
    c.skipSpace();
    if (! c.atEnd())
        return std::nullopt;
    return params;
}
} // namespace

std::optional<std::vector<Param>> read (const void* data, std::size_t sizeInBytes)
{
    // Must come first: it ensures that the eight header bytes read below exist, and that at least
    // one byte follows them.
    if (data == nullptr || sizeInBytes <= headerSize || sizeInBytes > maxStateBytes)
        return std::nullopt;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagic)
        return std::nullopt;
    const std::size_t declared = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The subtraction cannot wrap after the size check above. A 20-byte block may declare at most
    // 12 bytes of text; bytes beyond the declared length are ignored.
    if (declared > sizeInBytes - headerSize)
        return std::nullopt;

    // The writer ends the text with a NUL that its length leaves out.
    std::size_t length = declared;
    const char* text = bytes + headerSize;
    while (length > 0 && text[length - 1] == '\0')
        --length;
    // Trailing NULs are already gone, so one found here lies inside the text and refuses it. The
    // cast to int fits because maxStateBytes bounds the length.
    if (std::memchr (text, 0, length) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return std::nullopt;
    return readXml (std::string_view (text, length));
}
} // namespace state_reader
