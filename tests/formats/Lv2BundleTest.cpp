// Reads the built LV2 bundle through lilv, as an LV2 host does.
#include "Lv2Fixture.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Ends in '#', so appending a bare term such as "toggled" makes the full URI that lilv compares.
constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";
constexpr const char* percentUnit = "http://lv2plug.in/ns/extensions/units#pc";
constexpr const char* unitPredicate = "http://lv2plug.in/ns/extensions/units#unit";

// The helpers use the fixture's world and plugin. The plugin is null until SetUp has found it, so
// they work only from a test's body.
struct Lv2Bundle : Lv2Fixture
{
    std::string core (const char* name) { return std::string (lv2Core) + name; }

    bool hasProperty (const LilvPort* port, const std::string& property)
    {
        LilvNode* p = lilv_new_uri (world, property.c_str());
        const bool has = lilv_port_has_property (plugin, port, p);
        lilv_node_free (p);
        return has;
    }

    // A port has several classes at once (a direction and a kind of data), so the port test asks
    // this twice for each port.
    bool isA (const LilvPort* port, const std::string& type)
    {
        LilvNode* t = lilv_new_uri (world, type.c_str());
        const bool is = lilv_port_is_a (plugin, port, t);
        lilv_node_free (t);
        return is;
    }

    // The designation is the URI of the port's role. Empty means the port declares none; with
    // several, the first counts.
    std::string designationOf (const LilvPort* port)
    {
        LilvNode* predicate = lilv_new_uri (world, (core ("designation")).c_str());
        LilvNodes* values = lilv_port_get_value (plugin, port, predicate);
        // The text lilv returns belongs to the node, so it is copied into a string before the
        // collection is freed below.
        std::string text = values != nullptr && lilv_nodes_size (values) > 0 ? lilv_node_as_uri (lilv_nodes_get_first (values)) : "";
        lilv_nodes_free (values);
        lilv_node_free (predicate);
        return text;
    }

    std::string unitOf (const LilvPort* port)
    {
        LilvNode* predicate = lilv_new_uri (world, unitPredicate);
        LilvNodes* values = lilv_port_get_value (plugin, port, predicate);
        std::string text = values != nullptr && lilv_nodes_size (values) > 0 ? lilv_node_as_uri (lilv_nodes_get_first (values)) : "";
        lilv_nodes_free (values);
        lilv_node_free (predicate);
        return text;
    }

    // Takes ownership of the nodes and frees them, so a caller can pass a lilv result straight in
    // and must not use or free it afterwards. Being a set, the result ignores the order in which
    // lilv lists them.
    std::set<std::string> uris (LilvNodes* nodes)
    {
        std::set<std::string> result;
        LILV_FOREACH (nodes, i, nodes)
            result.insert (lilv_node_as_uri (lilv_nodes_get (nodes, i)));
        lilv_nodes_free (nodes);
        return result;
    }
};
} // namespace

// Every host reads the parameters as control ports: their symbols (which
// hosts store), names, ranges, defaults and units; the page as a labelled
// list of whole numbers; the host's bypass, free-wheeling and latency ports;
// the atom input where hosts send their transport's position.
TEST_F (Lv2Bundle, EveryPortIsDescribed)
{
    // One row per port. NAN stands for a range value the port does not declare, and an empty
    // designation or unit for none.
    struct Expected
    {
        const char* symbol;
        const char* name;
        // Either a bare term of the core vocabulary or a full URI; the check below tells them
        // apart by the colon.
        const char* type;
        bool isInput;
        float minimum, maximum, defaultValue;
        const char* designation;
        const char* unit;
    };
    const char* audio = "AudioPort";
    const char* control = "ControlPort";
    // These two designations come from the port groups vocabulary, not the core one, so core()
    // cannot build them.
    const std::string left = "http://lv2plug.in/ns/ext/port-groups#left", right = "http://lv2plug.in/ns/ext/port-groups#right";
    // A row's place is its port's index. The checks by number after the loop and in the page test
    // count on this order: 6 is the page, 9 the latency, 10 the transport. Moving a row means
    // changing those numbers too.
    const Expected expected[] = {
        { "audio_in_1", "Input Left", audio, true, NAN, NAN, NAN, "left", "" },
        { "audio_in_2", "Input Right", audio, true, NAN, NAN, NAN, "right", "" },
        { "audio_out_1", "Output Left", audio, false, NAN, NAN, NAN, "left", "" },
        { "audio_out_2", "Output Right", audio, false, NAN, NAN, NAN, "right", "" },
        { "drive", "Drive", control, true, 0.0f, 100.0f, 0.0f, "", percentUnit },
        { "blend", "Blend", control, true, 0.0f, 100.0f, 100.0f, "", percentUnit },
        { "page", "Page", control, true, 0.0f, 2.0f, 0.0f, "", "" },
        { "enabled", "Enabled", control, true, 0.0f, 1.0f, 1.0f, "enabled", "" },
        { "freeWheeling", "Free-wheeling", control, true, 0.0f, 1.0f, 0.0f, "freeWheeling", "" },
        { "latency", "Latency", control, false, 0.0f, 65536.0f, NAN, "latency", "http://lv2plug.in/ns/extensions/units#frame" },
        { "transport", "Transport", "http://lv2plug.in/ns/ext/atom#AtomPort", true, NAN, NAN, NAN, "control", "" },
    };
    // Must stop the test on a mismatch: lilv writes one float for each of the plug-in's ports into
    // arrays sized by this table, and the loop looks up a port for each row.
    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), std::size (expected));

    const auto count = std::size (expected);
    std::vector<float> minimum (count), maximum (count), defaults (count);
    lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        // The symbol belongs to the port and is not freed, while the name below is a new node that
        // the caller frees.
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), e.symbol);
        LilvNode* name = lilv_port_get_name (plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), e.name);
        lilv_node_free (name);
        // "AudioPort" has no colon and gets the core prefix; the transport's atom type is already
        // a full URI and is used unchanged.
        EXPECT_TRUE (isA (port, std::string (e.type).find (':') != std::string::npos ? e.type : core (e.type)));
        EXPECT_TRUE (isA (port, core (e.isInput ? "InputPort" : "OutputPort")));
        // NaN never equals itself, so two absent values need their own test. The latency's default
        // is NAN on both sides and matches; NAN against 0 does not.
        const auto same = [] (float a, float b) { return (std::isnan (a) && std::isnan (b)) || a == b; };
        EXPECT_TRUE (same (minimum[i], e.minimum)) << minimum[i];
        EXPECT_TRUE (same (maximum[i], e.maximum)) << maximum[i];
        EXPECT_TRUE (same (defaults[i], e.defaultValue)) << defaults[i];
        const std::string designation = designationOf (port);
        // "left" is compared with the port groups URI, "enabled" with the core prefix plus
        // "enabled", and an empty entry with no designation at all.
        if (std::string (e.designation) == "left" || std::string (e.designation) == "right")
            EXPECT_EQ (designation, std::string (e.designation) == "left" ? left : right);
        else
            EXPECT_EQ (designation, *e.designation != 0 ? core (e.designation) : "");
        EXPECT_EQ (unitOf (port), e.unit);
    }

    // The second channel is optional; the latency is reported; the switches are toggles.
    EXPECT_TRUE (hasProperty (lilv_plugin_get_port_by_index (plugin, 1), core ("connectionOptional")));
    EXPECT_TRUE (hasProperty (lilv_plugin_get_port_by_index (plugin, 9), core ("reportsLatency")));
    for (std::uint32_t i : { 7u, 8u })
        EXPECT_TRUE (hasProperty (lilv_plugin_get_port_by_index (plugin, i), core ("toggled"))) << i;
    // Drive and blend take fractions of a percent; marked as integers, they would be offered by
    // hosts in whole steps only.
    for (std::uint32_t i : { 4u, 5u })
        EXPECT_FALSE (hasProperty (lilv_plugin_get_port_by_index (plugin, i), core ("integer"))) << i;
    const LilvPort* transport = lilv_plugin_get_port_by_index (plugin, 10);
    // Lets a host that sends no transport leave this port unconnected.
    EXPECT_TRUE (hasProperty (transport, core ("connectionOptional")));
    LilvNode* position = lilv_new_uri (world, "http://lv2plug.in/ns/ext/time#Position");
    EXPECT_TRUE (lilv_port_supports_event (plugin, transport, position));
    lilv_node_free (position);
}

// Hosts build the page's drop-down from its scale points: each choice sits at
// the value that selects it, and the port takes whole numbers only.
TEST_F (Lv2Bundle, PageIsALabelledListOfWholeNumbers)
{
    const LilvPort* page = lilv_plugin_get_port_by_index (plugin, 6);
    EXPECT_TRUE (hasProperty (page, core ("integer")));
    EXPECT_TRUE (hasProperty (page, core ("enumeration")));
    LilvScalePoints* points = lilv_port_get_scale_points (plugin, page);
    // Keyed by value, so the order in which lilv returns the points does not matter.
    std::map<float, std::string> labels;
    LILV_FOREACH (scale_points, i, points)
    {
        const LilvScalePoint* point = lilv_scale_points_get (points, i);
        // The point and its nodes belong to the collection, so the label is copied before the
        // points are freed.
        labels[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
    }
    lilv_scale_points_free (points);
    const std::map<float, std::string> expected { { 0.0f, "Rare" }, { 1.0f, "Medium" }, { 2.0f, "Well" } };
    EXPECT_EQ (labels, expected);
}

// More hosts load a plug-in that requires little: the URID map only. The
// editor needs the host's idle calls and the plug-in instance.
TEST_F (Lv2Bundle, RequiresOnlyWhatItCannotDoWithout)
{
    // An exact match, so one more required feature fails here. The two checks below only look for
    // one entry and allow others beside it.
    EXPECT_EQ (uris (lilv_plugin_get_required_features (plugin)), std::set<std::string> { "http://lv2plug.in/ns/ext/urid#map" });
    EXPECT_TRUE (uris (lilv_plugin_get_optional_features (plugin)).count (core ("hardRTCapable")));
    EXPECT_TRUE (uris (lilv_plugin_get_extension_data (plugin)).count ("http://lv2plug.in/ns/ext/state#interface"));

    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    // Stops here unless there is exactly one, as the lines below read the first UI without a null
    // check.
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_EQ (std::string (lilv_node_as_uri (lilv_ui_get_uri (ui))), BRANDLE_LV2_URI ":UI");
    LilvNode* x11 = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/ui#X11UI");
    EXPECT_TRUE (lilv_ui_is_a (ui, x11));
    lilv_node_free (x11);
    EXPECT_NE (lilv_ui_get_binary_uri (ui), nullptr);

    // Reads the UI's own description files into the world; without this, the query below would see
    // only what was already loaded.
    lilv_world_load_resource (world, lilv_ui_get_uri (ui));
    LilvNode* required = lilv_new_uri (world, core ("requiredFeature").c_str());
    // The null object is a wildcard: it matches every feature the UI requires.
    EXPECT_EQ (uris (lilv_world_find_nodes (world, lilv_ui_get_uri (ui), required, nullptr)),
               (std::set<std::string> { "http://lv2plug.in/ns/extensions/ui#idleInterface", "http://lv2plug.in/ns/ext/instance-access" }));
    lilv_node_free (required);
    // The UI belongs to this collection, so it is freed only after the last use of its URI.
    lilv_uis_free (uis);
}

TEST_F (Lv2Bundle, MaintainerHasAMailAddress)
{
    LilvNode* author = lilv_plugin_get_author_email (plugin);
    // Stops before the next line reads the node, as lilv returns null when no address is given.
    ASSERT_NE (author, nullptr);
    // The address is stored as a URI, hence the mailto: prefix in the comparison.
    EXPECT_EQ (std::string (lilv_node_as_uri (author)), "mailto:" BRANDLE_COMPANY_EMAIL);
    lilv_node_free (author);

    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Brandle");
    lilv_node_free (name);
}
