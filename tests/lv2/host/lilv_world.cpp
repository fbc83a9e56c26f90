/*
 * Keeps one lilv world per process, created and loaded with every bundle on first use and freed at
 * exit, and caches URI nodes by their text, so each distinct URI is made once and stays valid
 * until exit.
 */
#include "tests/lv2/host/lilv_world.h"

#include <map>
#include <string>

namespace vexobit::lv2test {

namespace {
struct World {
    World() : world(lilv_world_new()) { lilv_world_load_all(world); }
    ~World() {
        for (auto& [text, node] : nodes) lilv_node_free(node);
        lilv_world_free(world);
    }
    LilvWorld* world;
    std::map<std::string, LilvNode*> nodes;
};

World& instance() {
    static World w;
    return w;
}
}  // namespace

LilvWorld* world() { return instance().world; }

const LilvNode* uri(const char* text) {
    World& w = instance();
    // operator[] inserts a null pointer for unseen text, so only the first lookup creates the
    // node.
    LilvNode*& node = w.nodes[text];
    if (!node) node = lilv_new_uri(w.world, text);
    return node;
}

const LilvPlugin* pluginByUri(const char* text) {
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), uri(text));
}

}  // namespace vexobit::lv2test
