// Runs whole signals through a plug-in instance in blocks, as a host's
// engine does, for tests that compare the result with a reference.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/vst3/support/reference.h"
#include "tests/vst3/support/vst3_module.h"

namespace vexobit::test::vst3 {

using Channels = std::vector<std::vector<float>>;

// Block sizes: `fixed` every time, or (fixed == 0) random sizes from 1 to
// 1024 drawn from `seed`.
struct Blocks {
    int fixed = 512;
    std::uint32_t seed = 0;
};

// Feeds `inputs` (one vector per input channel, all as long) through
// `plugin`, already arranged and started, into `outputChannels` outputs.
// The setting goes in as parameter changes at the first block's start; the
// automation at its offsets from the start of the signal.
Channels render(Instance& plugin, const Channels& inputs, int outputChannels, const Setting& setting,
                const Blocks& blocks, const std::vector<Automation>& automation = {});

// The first frame where two signals differ in any bit, or -1 when they are
// the same (0 when their lengths differ).
long firstDifference(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace vexobit::test::vst3
