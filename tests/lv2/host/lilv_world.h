// One lilv world for the test program, loaded the way hosts load theirs:
// every bundle on LV2_PATH, which the test run points at the build's bundle
// alone.
#pragma once

#include <lilv/lilv.h>

namespace vexobit::lv2test {

LilvWorld* world();

// The plug-in with this URI, or null.
const LilvPlugin* pluginByUri(const char* uri);

// A URI node owned by the world helper; valid for the whole run.
const LilvNode* uri(const char* text);

}  // namespace vexobit::lv2test
