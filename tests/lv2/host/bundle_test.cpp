// The built bundle as an LV2 host sees it through lilv: what it lists, the
// ports and their ranges, and the sound, bit for bit against the core.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/units/units.h>

#include "effect/core/rate_table.h"
#include "effect/core/rate_text.h"
#include "tests/lv2/host/lilv_world.h"
#include "tests/lv2/support/lv2_runner.h"
#include "tests/support/lilv_instance.h"

namespace vexobit::lv2test {
namespace {

constexpr char kStereo[] = "urn:vexobit:lv2:stereo";
constexpr char kMono[] = "urn:vexobit:lv2:mono";

// A missing node becomes "(none)", so a null expectation can be compared as a string.
std::string text(const LilvNode* node) { return node ? lilv_node_as_string(node) : "(none)"; }

TEST(Lv2Bundle, IsTheOnlyOneOnThePathAndListsBothPlugins) {
    // LV2_PATH limits the lilv world to the path it names, and exactly two plugins must appear
    // there.
    ASSERT_NE(std::getenv("LV2_PATH"), nullptr);
    const LilvPlugins* all = lilv_world_get_all_plugins(world());
    EXPECT_EQ(lilv_plugins_size(all), 2u);
    for (const char* u : {kStereo, kMono}) {
        SCOPED_TRACE(u);
        const LilvPlugin* plugin = pluginByUri(u);
        ASSERT_NE(plugin, nullptr);
        EXPECT_TRUE(lilv_plugin_verify(plugin));
        // The class as written: the path holds no LV2 specification for lilv
        // to resolve the class hierarchy with.
        LilvNodes* types = lilv_plugin_get_value(plugin, uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
        EXPECT_TRUE(lilv_nodes_contains(types, uri(LV2_CORE__SimulatorPlugin)));
        lilv_nodes_free(types);
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        // With no required features, lilv reports every host feature as optional for both plugins.
        EXPECT_EQ(lilv_nodes_size(required), 0u);
        lilv_nodes_free(required);
        EXPECT_TRUE(lilv_plugin_has_feature(plugin, uri(LV2_CORE__hardRTCapable)));
        EXPECT_FALSE(lilv_plugin_has_feature(plugin, uri(LV2_CORE__inPlaceBroken)));
        LilvNode* project = lilv_plugin_get_project(plugin);
        EXPECT_NE(project, nullptr);
        lilv_node_free(project);
        LilvNode* author = lilv_plugin_get_author_name(plugin);
        EXPECT_EQ(text(author), "Dorvi");
        lilv_node_free(author);
    }
    LilvNode* name = lilv_plugin_get_name(pluginByUri(kStereo));
    EXPECT_EQ(text(name), "Vexobit");
    lilv_node_free(name);
    name = lilv_plugin_get_name(pluginByUri(kMono));
    EXPECT_EQ(text(name), "Vexobit Mono");
    lilv_node_free(name);
}

// One row per port, in port-index order.
struct PortExpectation {
    const char* symbol;
    const char* portClass;  // lv2:ControlPort or lv2:AudioPort
    bool input;
    const char* designation;  // pg:left, pg:right or null
};

// Symbols are what sessions store: renaming one loses users' settings.
const std::vector<PortExpectation> kStereoPorts = {
    {"input_gain", LV2_CORE__ControlPort, true, nullptr}, {"tick_rate", LV2_CORE__ControlPort, true, nullptr},
    {"output_gain", LV2_CORE__ControlPort, true, nullptr}, {"in_l", LV2_CORE__AudioPort, true, LV2_PORT_GROUPS__left},
    {"in_r", LV2_CORE__AudioPort, true, LV2_PORT_GROUPS__right},
    {"out_l", LV2_CORE__AudioPort, false, LV2_PORT_GROUPS__left},
    {"out_r", LV2_CORE__AudioPort, false, LV2_PORT_GROUPS__right},
};
// The mono ports keep the same three control symbols as stereo, and their audio ports carry no
// designation.
const std::vector<PortExpectation> kMonoPorts = {
    {"input_gain", LV2_CORE__ControlPort, true, nullptr}, {"tick_rate", LV2_CORE__ControlPort, true, nullptr},
    {"output_gain", LV2_CORE__ControlPort, true, nullptr}, {"in", LV2_CORE__AudioPort, true, nullptr},
    {"out", LV2_CORE__AudioPort, false, nullptr},
};

void expectPorts(const char* pluginUri, const std::vector<PortExpectation>& ports) {
    SCOPED_TRACE(pluginUri);
    const LilvPlugin* plugin = pluginByUri(pluginUri);
    ASSERT_NE(plugin, nullptr);
    // A count mismatch stops the check before indexing, since each expectation's position is taken
    // as its lilv port index.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), ports.size());
    for (std::uint32_t index = 0; index < ports.size(); ++index) {
        const PortExpectation& want = ports[index];
        SCOPED_TRACE(want.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, port)), want.symbol);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, uri(want.portClass)));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, uri(want.input ? LV2_CORE__InputPort : LV2_CORE__OutputPort)));
        LilvNode* designation = lilv_port_get(plugin, port, uri(LV2_CORE__designation));
        EXPECT_EQ(text(designation), want.designation ? want.designation : "(none)");
        lilv_node_free(designation);
        LilvNode* group = lilv_port_get(plugin, port, uri(LV2_PORT_GROUPS__group));
        // A port must have a group exactly when it has a left or right designation.
        EXPECT_EQ(group != nullptr, want.designation != nullptr);
        lilv_node_free(group);
    }
}

TEST(Lv2Bundle, PortsInOrderWithTheirSymbolsAndStereoGroups) {
    expectPorts(kStereo, kStereoPorts);
    expectPorts(kMono, kMonoPorts);
}

TEST(Lv2Bundle, GainControlsInDecibelsFromSilenceWithHeadroom) {
    for (const char* u : {kStereo, kMono}) {
        const LilvPlugin* plugin = pluginByUri(u);
        ASSERT_NE(plugin, nullptr);
        for (const char* symbol : {"input_gain", "output_gain"}) {
            SCOPED_TRACE(testing::Message() << u << " " << symbol);
            LilvNode* sym = lilv_new_string(world(), symbol);
            const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, sym);
            lilv_node_free(sym);
            ASSERT_NE(port, nullptr);
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range(plugin, port, &def, &min, &max);
            // Both gains default to 0 dB in a range of -90 to 24 dB, for both plugins.
            EXPECT_EQ(lilv_node_as_float(def), 0.0f);
            EXPECT_EQ(lilv_node_as_float(min), -90.0f);
            EXPECT_EQ(lilv_node_as_float(max), 24.0f);
            lilv_node_free(def);
            lilv_node_free(min);
            lilv_node_free(max);
            LilvNode* unit = lilv_port_get(plugin, port, uri(LV2_UNITS__unit));
            EXPECT_EQ(text(unit), LV2_UNITS__db);
            lilv_node_free(unit);
        }
    }
}

TEST(Lv2Bundle, TickRateEnumeratesEveryRateWithTheModulesDisplayText) {
    for (const char* u : {kStereo, kMono}) {
        SCOPED_TRACE(u);
        const LilvPlugin* plugin = pluginByUri(u);
        ASSERT_NE(plugin, nullptr);
        LilvNode* sym = lilv_new_string(world(), "tick_rate");
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, sym);
        lilv_node_free(sym);
        ASSERT_NE(port, nullptr);
        // The rate port is an integer enumeration from 0 to 31, defaulting to 31.
        EXPECT_TRUE(lilv_port_has_property(plugin, port, uri(LV2_CORE__integer)));
        EXPECT_TRUE(lilv_port_has_property(plugin, port, uri(LV2_CORE__enumeration)));
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, port, &def, &min, &max);
        EXPECT_EQ(lilv_node_as_float(def), 31.0f);
        EXPECT_EQ(lilv_node_as_float(min), 0.0f);
        EXPECT_EQ(lilv_node_as_float(max), 31.0f);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        // Labels are indexed by each point's value. A duplicate value would overwrite one label
        // and leave another empty, and the comparison below would catch it.
        std::vector<std::string> labels(kRateCount);
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        ASSERT_NE(points, nullptr);
        EXPECT_EQ(lilv_scale_points_size(points), static_cast<unsigned>(kRateCount));
        LILV_FOREACH(scale_points, it, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, it);
            const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
            // The ASSERT rejects negative, fractional or out-of-range values before they are used
            // as an index.
            ASSERT_TRUE(value >= 0.0f && value < kRateCount && value == std::floor(value)) << value;
            labels[static_cast<std::size_t>(value)] = text(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(points);
        // Each label must equal rateText for the same entry. The front and back checks pin the
        // actual text.
        for (int entry = 0; entry < kRateCount; ++entry) EXPECT_EQ(labels[static_cast<std::size_t>(entry)], rateText(entry).data());
        EXPECT_EQ(labels.front(), "PAL $0 - 4177.40");
        EXPECT_EQ(labels.back(), "NTSC $F - 33143.90");
    }
}

TEST(Lv2Bundle, RefusesUnusableSampleRates) {
    for (const char* u : {kStereo, kMono}) {
        // Zero, negative, NaN and infinite rates must each make instantiation fail, so the owned
        // instance is null.
        for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(testing::Message() << u << " at " << rate);
            const test::OwnedLilvInstance plugin(pluginByUri(u), rate);
            EXPECT_EQ(plugin.get(), nullptr);
        }
    }
}

TEST(Lv2Bundle, SoundsLikeTheCoreAtEveryRateAndBufferLayout) {
    struct Kind {
        const char* uri;
        int channels;
    };
    for (const Kind kind : {Kind{kStereo, 2}, Kind{kMono, 1}}) {
        for (const double rate : {11025.0, 44100.0, 48000.0, 88200.0, 192000.0}) {
            for (const Buffers buffers : {Buffers::kSeparate, Buffers::kInPlace, Buffers::kCrossed}) {
                // Crossed buffers are only tried with two channels, so the mono plugin is skipped
                // for that layout.
                if (buffers == Buffers::kCrossed && kind.channels == 1) continue;
                // The seed is the rate plus the layout's enumerator value, so each combination
                // gets its own reproducible signal.
                const auto seed = static_cast<std::uint32_t>(rate) + static_cast<std::uint32_t>(buffers);
                SCOPED_TRACE(testing::Message() << kind.uri << " at " << rate << " Hz, " << buffersName(buffers)
                                                << ", seed " << seed);
                test::OwnedLilvInstance plugin(pluginByUri(kind.uri), rate);
                ASSERT_NE(plugin.get(), nullptr);
                // The instance is activated before compareWithCore runs it.
                plugin.activate();
                const Instance instance{lilv_instance_get_descriptor(plugin.get()),
                                        lilv_instance_get_handle(plugin.get()), kind.channels};
                const auto input = testSignal(kind.channels, 20000, seed);
                // compareWithCore returns an empty string when the plugin and the core match, so
                // any returned text describes a difference.
                EXPECT_EQ(compareWithCore(instance, static_cast<float>(rate), buffers, input, seed), "");
            }
        }
    }
}

}  // namespace
}  // namespace vexobit::lv2test
