/*
 * Drives a plug-in instance over whole signals block by block and compares results bit for bit.
 * render sends the setting as three changes at offset 0 of the first block. For each block, it
 * then moves every automation point whose offset falls before that block's end into the block's
 * changes, with the offset made relative to the block's start.
 */
#include "tests/vst3/support/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace vexobit::test::vst3 {

Channels render(Instance& plugin, const Channels& inputs, int outputChannels, const Setting& setting,
                const Blocks& blocks, const std::vector<Automation>& automation) {
    const std::size_t frames = inputs.empty() ? 0 : inputs.front().size();
    Channels outputs(static_cast<std::size_t>(outputChannels), std::vector<float>(frames, 0.0f));
    // Seeded sizes, so a failing run repeats with the same blocks.
    std::mt19937 random(blocks.seed);
    std::uniform_int_distribution<int> size(1, 1024);
    ParameterChanges changes;
    changes.add({0, 0, setting.inputGain});
    changes.add({1, 0, normalizedOfEntry(setting.rateEntry)});
    changes.add({2, 0, setting.outputGain});
    std::size_t nextChange = 0;
    for (std::size_t done = 0; done < frames;) {
        const int block = blocks.fixed > 0 ? blocks.fixed : size(random);
        const std::size_t n = std::min(frames - done, static_cast<std::size_t>(block));
        // Points must be in offset order: the loop stops at the first point beyond this block.
        // Example: with blocks of 512, a point at 700 goes into the second block at offset 188.
        for (; nextChange < automation.size() && static_cast<std::size_t>(automation[nextChange].offset) < done + n;
             ++nextChange) {
            const Automation& a = automation[nextChange];
            changes.add({a.id, static_cast<int32>(a.offset - static_cast<int32>(done)), a.normalized});
        }
        std::vector<const float*> in;
        for (const auto& channel : inputs) in.push_back(channel.data() + done);
        std::vector<float*> out;
        for (auto& channel : outputs) out.push_back(channel.data() + done);
        EXPECT_EQ(plugin.process(in, out, static_cast<int32>(n), &changes), kResultOk);
        // Cleared after each call, so each point is sent once and the reserved queues are reused.
        changes.clear();
        done += n;
    }
    return outputs;
}

long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    // Compares bytes, not values, so -0.0 differs from 0.0 and a NaN matches only the same bits.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

}  // namespace vexobit::test::vst3
