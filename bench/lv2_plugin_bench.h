// LV2 plug-ins timed the way lv2bench times them: connect_port for every
// audio port, then run, once per block, here 512 frames at 44100 Hz of the
// music input. Our bundle's two plug-ins come from the build tree; the peers
// (other bit crushers and decimators) from the machine's LV2 path. A peer
// that is not installed, or will not instantiate, is listed as missing.
#pragma once

#include "bench/ratio_table.h"

namespace vexobit::bench {

// Registers a row per plug-in, in ns per frame and channel, against the
// VST 2.4 module's row at the same rate and block size.
void registerLv2Plugins(RatioTable& table);

}  // namespace vexobit::bench
