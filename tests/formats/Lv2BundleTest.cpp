// Reads the built LV2 bundle through lilv, as an LV2 host does.
#include "Lv2Fixture.h"

#include <map>
#include <string>
#include <vector>

namespace
{
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* scalePoint = "http://lv2plug.in/ns/lv2core#scalePoint";

struct Lv2Bundle : Lv2Fixture
{
    // Object of (subject, predicate), as text ("" when there is none).
    std::string get (const LilvNode* subject, const char* predicate)
    {
        LilvNode* p = lilv_new_uri (world, predicate);
        LilvNode* o = lilv_world_get (world, subject, p, nullptr);
        std::string text = o != nullptr ? lilv_node_as_string (o) : "";
        lilv_node_free (o);
        lilv_node_free (p);
        return text;
    }
};
} // namespace

// Hosts build the page's drop-down from its scale points: each choice must sit
// at the value that selects it (the index, as the parameter's range is 0..2).
TEST_F (Lv2Bundle, PageChoicesSitAtTheirIndices)
{
    LilvNode* page = lilv_new_uri (world, BRANDLE_LV2_URI ":page");
    LilvNode* predicate = lilv_new_uri (world, scalePoint);
    LilvNodes* points = lilv_world_find_nodes (world, page, predicate, nullptr);
    std::map<double, std::string> labels;
    LILV_FOREACH (nodes, i, points)
    {
        const LilvNode* point = lilv_nodes_get (points, i);
        labels[std::stod (get (point, rdfValue))] = get (point, rdfsLabel);
    }
    lilv_nodes_free (points);
    lilv_node_free (predicate);
    lilv_node_free (page);

    const std::map<double, std::string> expected { { 0.0, "Rare" }, { 1.0, "Medium" }, { 2.0, "Well" } };
    EXPECT_EQ (labels, expected);
}

TEST_F (Lv2Bundle, MaintainerHasAMailAddress)
{
    LilvNode* author = lilv_plugin_get_author_email (plugin);
    ASSERT_NE (author, nullptr);
    EXPECT_EQ (std::string (lilv_node_as_uri (author)), "mailto:" BRANDLE_COMPANY_EMAIL);
    lilv_node_free (author);

    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Brandle");
    lilv_node_free (name);
}

// Hosts list the presets by label: the one program must have its name.
TEST_F (Lv2Bundle, EveryPresetHasALabel)
{
    LilvNode* presetType = lilv_new_uri (world, "http://lv2plug.in/ns/ext/presets#Preset");
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetType);
    std::vector<std::string> labels;
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        labels.push_back (get (preset, rdfsLabel));
    }
    lilv_nodes_free (presets);
    lilv_node_free (presetType);
    EXPECT_EQ (labels, std::vector<std::string> { "Default" });
}
