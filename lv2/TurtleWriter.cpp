/*
 * Builds the Turtle texts of an LV2 bundle and writes them to disk. describe takes the control
 * ports from the processor and the port indices from PortLayout, has a helper write the text of
 * each port, and joins those texts into the plug-in's description. The port helpers return a
 * bracketed node with no separator after it, which is left to the join. writeBundleDescription
 * calls describe and stores the result under the file names the manifest points to. Nothing is
 * kept between calls.
 */
#include "TurtleWriter.h"

#include "Ports.h"
#include "lv2juce/Lv2Product.h"

#include <locale>
#include <sstream>

namespace lv2juce
{
namespace
{
// Turtle files are parsed separately and a prefix must be declared before its use, so describe
// puts this block at the head of all three texts. A helper that uses a new prefix needs it
// declared here.
constexpr const char* prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                 "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                                 "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                 "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                 "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                                 "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                 "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

juce::String quoted (const juce::String& text)
{
    // Backslashes go first: done after the quotes, that step would double the backslash just put
    // before a quote, and the string would end early there.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
}

// A decimal literal in any locale: "0.0", "100.0", "0.5".
juce::String decimal (double value)
{
    std::ostringstream out;
    // The classic locale gives a decimal point and no digit grouping whatever the host has set.
    // Nine significant digits are enough to bring a float back exactly: 0.1f is written as
    // 0.100000001.
    out.imbue (std::locale::classic());
    out.precision (9);
    out << value;
    auto text = juce::String (out.str());
    // Without a point or an exponent Turtle would read an integer, so 100 becomes "100.0". 1e+09
    // has an exponent and stays as it is.
    if (! text.containsAnyOf (".e"))
        text << ".0";
    return text;
}

// Units hosts know, by the label the parameter shows.
juce::String unitFor (const juce::String& label)
{
    static const std::pair<const char*, const char*> units[] = {
        { "%", "units:pc" }, { "dB", "units:db" }, { "Hz", "units:hz" }, { "kHz", "units:khz" },
        { "ms", "units:ms" }, { "s", "units:s" },
    };
    // The match is exact and case-sensitive; for any other label the result is empty and
    // controlPort leaves the unit out.
    for (const auto& [shown, unit] : units)
        if (label == shown)
            return unit;
    return {};
}

// The main input and output as stereo port groups, so hosts see two buses of
// two channels rather than four single channels.
juce::String groupUri (bool isInput) { return juce::String (product().uri) + (isInput ? "#in" : "#out"); }

juce::String portGroups()
{
    juce::String s;
    // These are top-level statements, so both end with their own full stop before the plug-in's
    // begins. pg:source ties the output group to the input it is made from.
    s << "<" << groupUri (true) << ">\n\ta pg:StereoGroup , pg:InputGroup ;\n\tlv2:symbol \"in\" ;\n\tlv2:name \"Input\" .\n\n"
      << "<" << groupUri (false) << ">\n\ta pg:StereoGroup , pg:OutputGroup ;\n\tlv2:symbol \"out\" ;\n\tlv2:name \"Output\" ;\n"
      << "\tpg:source <" << groupUri (true) << "> .\n\n";
    return s;
}

juce::String audioPort (std::uint32_t index, bool isInput, std::uint32_t channel)
{
    // One entry per channel, so channel must stay below PortLayout::maxChannels. Symbols count
    // from 1: input channel 0 is "audio_in_1".
    static const char* const groupMembers[] = { "pg:left", "pg:right" };
    juce::String s;
    s << "\t[\n\t\ta lv2:AudioPort , " << (isInput ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
      << "\t\tlv2:index " << (int) index << " ;\n"
      << "\t\tlv2:symbol \"" << audioSymbolPrefix (isInput) << (int) channel + 1 << "\" ;\n"
      << "\t\tlv2:name " << quoted (juce::String (isInput ? "Input " : "Output ") + (channel == 0 ? "Left" : "Right")) << " ;\n"
      << "\t\tpg:group <" << groupUri (isInput) << "> ;\n"
      << "\t\tlv2:designation " << groupMembers[channel];
    // The left channel must be connected and the right may be left open, which allows mono use.
    // The text so far ends without a separator, so an optional part brings its own " ;" in front.
    if (channel > 0)
        s << " ;\n\t\tlv2:portProperty lv2:connectionOptional";
    return s + "\n\t]";
}

juce::String controlPort (std::uint32_t index, const ControlPort& c)
{
    juce::String s;
    s << "\t[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int) index << " ;\n"
      << "\t\tlv2:symbol " << quoted (c.symbol) << " ;\n"
      << "\t\tlv2:name " << quoted (c.name) << " ;\n"
      << "\t\tlv2:default " << decimal (c.defaultValue) << " ;\n"
      << "\t\tlv2:minimum " << decimal (c.minimum) << " ;\n"
      << "\t\tlv2:maximum " << decimal (c.maximum);
    if (const auto unit = unitFor (c.unitLabel); unit.isNotEmpty())
        s << " ;\n\t\tunits:unit " << unit;

    // Collected first so that they form one comma-separated list; with none, the predicate is left
    // out, as Turtle allows no predicate without an object.
    juce::StringArray properties;
    if (c.isInteger)
        properties.add ("lv2:integer");
    if (! c.choices.isEmpty())
        properties.add ("lv2:enumeration");
    if (! c.parameter->isAutomatable())
        properties.add ("pprop:notAutomatic");
    if (! properties.isEmpty())
        s << " ;\n\t\tlv2:portProperty " << properties.joinIntoString (" , ");
    // Choice k stands for the value minimum + k: with a minimum of 0, the third label gets 2.0.
    for (int k = 0; k < c.choices.size(); ++k)
        s << " ;\n\t\tlv2:scalePoint [ rdfs:label " << quoted (c.choices[k]) << " ; rdf:value " << decimal (c.minimum + k) << " ]";
    return s + "\n\t]";
}

// The host's bypass and free-wheeling switches: toggles it never shows as controls.
juce::String switchPort (std::uint32_t index, const char* symbol, const char* name, const char* designation, bool defaultOn)
{
    juce::String s;
    // symbol and name go in without escaping, which suits the plain literals describe passes;
    // other text would have to go through quoted.
    s << "\t[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int) index << " ;\n"
      << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
      << "\t\tlv2:name \"" << name << "\" ;\n"
      << "\t\tlv2:designation " << designation << " ;\n"
      << "\t\tlv2:default " << (defaultOn ? "1" : "0") << " ;\n"
      << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
      << "\t\tlv2:portProperty lv2:toggled , lv2:integer , lv2:connectionOptional , pprop:notOnGUI\n\t]";
    return s;
}

juce::String latencyPort (std::uint32_t index)
{
    juce::String s;
    // An output has no lv2:default, as the plug-in sets its value. The unit tells hosts that the
    // value counts sample frames.
    s << "\t[\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int) index << " ;\n"
      << "\t\tlv2:symbol \"latency\" ;\n"
      << "\t\tlv2:name \"Latency\" ;\n"
      << "\t\tlv2:designation lv2:latency ;\n"
      << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 65536 ;\n"
      << "\t\tunits:unit units:frame ;\n"
      << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI\n\t]";
    return s;
}

// Where the host tells the transport: its position and speed as it starts, stops or moves.
juce::String transportPort (std::uint32_t index)
{
    juce::String s;
    // atom:supports names the one object type Transport::read acts on, and lv2:control marks this
    // as the port for such host messages.
    s << "\t[\n\t\ta lv2:InputPort , atom:AtomPort ;\n"
      << "\t\tatom:bufferType atom:Sequence ;\n"
      << "\t\tatom:supports time:Position ;\n"
      << "\t\tlv2:index " << (int) index << " ;\n"
      << "\t\tlv2:symbol \"transport\" ;\n"
      << "\t\tlv2:name \"Transport\" ;\n"
      << "\t\tlv2:designation lv2:control ;\n"
      << "\t\tlv2:portProperty lv2:connectionOptional , pprop:notOnGUI\n\t]";
    return s;
}

// Ui.cpp builds the same string for its descriptor. The two must agree, or a host cannot match the
// description to the UI in the binary.
juce::String uiUri() { return juce::String (product().uri) + ":UI"; }
} // namespace

TurtleFiles describe (juce::AudioProcessor& processor, const juce::String& binaryName)
{
    const auto& info = product();
    const auto controls = controlPortsOf (processor);
    // The parameter count moves the ports after it: with 10 parameters they take indices 4 to 13,
    // the bypass 14 and the transport 17, 18 ports in all.
    const auto layout = layoutFor (controls);
    TurtleFiles files;

    // Hosts read the manifest first, so it holds just the types, the binary and where to read on.
    // The names dsp.ttl and ui.ttl must match those in writeBundleDescription.
    files.manifest << prefixes
                   << "<" << info.uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binaryName << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
                   << "<" << uiUri() << ">\n\ta ui:X11UI ;\n\tlv2:binary <" << binaryName << "> ;\n\trdfs:seeAlso <ui.ttl> .\n";

    // Added in index order, but hosts go by the lv2:index in each node, so a new port needs its
    // place in PortLayout as well as here.
    juce::StringArray ports;
    for (std::uint32_t c = 0; c < PortLayout::maxChannels; ++c)
        ports.add (audioPort (PortLayout::firstAudioInput + c, true, c));
    for (std::uint32_t c = 0; c < PortLayout::maxChannels; ++c)
        ports.add (audioPort (PortLayout::firstAudioOutput + c, false, c));
    for (std::uint32_t i = 0; i < controls.size(); ++i)
        ports.add (controlPort (PortLayout::firstParameter + i, controls[i]));
    ports.add (switchPort (layout.enabled(), "enabled", "Enabled", "lv2:enabled", true));
    ports.add (switchPort (layout.freeWheeling(), "freeWheeling", "Free-wheeling", "lv2:freeWheeling", false));
    ports.add (latencyPort (layout.latency()));
    ports.add (transportPort (layout.transport()));

    // Free text goes through quoted, while URIs, the mail address and the class name go in as they
    // are and must already be valid Turtle. urid:map is required because Transport's constructor
    // calls it for its ids.
    files.plugin << prefixes << portGroups()
                 << "<" << info.uri << ">\n"
                 << "\ta lv2:Plugin , lv2:" << info.pluginClass << " , doap:Project ;\n"
                 << "\tdoap:name " << quoted (info.name) << " ;\n"
                 << "\trdfs:comment " << quoted (info.description) << " ;\n"
                 << "\tdoap:maintainer [\n\t\tfoaf:name " << quoted (info.vendor) << " ;\n"
                 << "\t\tfoaf:homepage <" << info.homepage << "> ;\n"
                 << "\t\tfoaf:mbox <mailto:" << info.email << ">\n\t] ;\n"
                 << "\tlv2:requiredFeature urid:map ;\n"
                 << "\tlv2:optionalFeature lv2:hardRTCapable , bufsz:boundedBlockLength , opts:options ;\n"
                 << "\topts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
                 << "\tlv2:extensionData state:interface ;\n"
                 << "\tpg:mainInput <" << groupUri (true) << "> ;\n"
                 << "\tpg:mainOutput <" << groupUri (false) << "> ;\n"
                 << "\tui:ui <" << uiUri() << "> ;\n"
                 << "\tlv2:port\n" << ports.joinIntoString (" ,\n") << " .\n";

    // Instance access is required because the UI's descriptor returns null without it; the
    // optional features may be missing there. Its URI is written out as the prefixes have none for
    // it. The extension data lists the two interfaces the descriptor hands out.
    files.ui << prefixes
             << "<" << uiUri() << ">\n"
             << "\ta ui:X11UI ;\n"
             << "\tlv2:binary <" << binaryName << "> ;\n"
             << "\tlv2:requiredFeature ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
             << "\tlv2:optionalFeature ui:parent , ui:resize , ui:touch ;\n"
             << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";
    return files;
}

bool writeBundleDescription (juce::AudioProcessor& processor, const juce::File& bundle, const juce::String& binaryName)
{
    const auto files = describe (processor, binaryName);
    // The chain stops at the first failure, and files written before it stay in the folder.
    return bundle.createDirectory().wasOk() && bundle.getChildFile ("manifest.ttl").replaceWithText (files.manifest)
           && bundle.getChildFile ("dsp.ttl").replaceWithText (files.plugin) && bundle.getChildFile ("ui.ttl").replaceWithText (files.ui);
}
} // namespace lv2juce
