#pragma once

#include <gtest/gtest.h>

#include <lilv/lilv.h>

#include "InstalledPlugins.h"

#include <string>

// A lilv world holding the built LV2 bundle, and the plug-in in it. For an
// installed tree, the plug-in as hosts find it: through LV2_PATH.
struct Lv2Fixture : ::testing::Test
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;

    void SetUp() override
    {
        if (installed_plugins::root() != nullptr)
        {
            lilv_world_load_all (world);
        }
        else
        {
            LilvNode* bundle = lilv_new_file_uri (world, nullptr, BRANDLE_LV2_BUNDLE "/");
            lilv_world_load_bundle (world, bundle);
            lilv_node_free (bundle);
        }
        LilvNode* uri = lilv_new_uri (world, BRANDLE_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        ASSERT_NE (plugin, nullptr) << "no " << BRANDLE_LV2_URI << " in " << BRANDLE_LV2_BUNDLE;
        if (const char* root = installed_plugins::root())
        {
            const std::string bundle = lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin));
            ASSERT_NE (bundle.find (root), std::string::npos) << "found outside the installed tree: " << bundle;
        }
        // Also loads the plug-in's description, which lilv reads lazily.
        EXPECT_TRUE (lilv_plugin_verify (plugin));
    }

    void TearDown() override { lilv_world_free (world); }
};
