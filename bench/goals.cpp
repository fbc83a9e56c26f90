// The goals come from the project's speed targets. Rows are named as
// process_bench.cpp and lv2_plugin_bench.cpp register them.
#include "bench/goals.h"

namespace vexobit::bench {

std::vector<Goal> speedGoals() {
    std::vector<Goal> goals;

    // Per channel at the default setting, at most what the cheaper peer
    // costs. The module and the LV2 rows already count frames per channel.
    const std::vector<std::string> peers = {"peer/mda-degrade/44100/512/music",
                                            "peer/swh-smooth-decimator/44100/512/music"};
    goals.push_back({"module, per channel, vs cheaper peer", "effect/default/44100/512/separate/music", peers, 1.00});
    goals.push_back({"LV2 stereo, per channel, vs cheaper peer", "lv2/vexobit/44100/512/music", peers, 1.00});
    goals.push_back({"LV2 mono, per channel, vs cheaper peer", "lv2/vexobit-mono/44100/512/music", peers, 1.00});

    // Short blocks: the fixed cost per block kept small next to the frames.
    struct Block {
        int frames;
        double limit;
    };
    for (const std::string path : {"core", "effect"}) {
        const std::string prefix = path + "/default/44100/";
        for (const Block b : {Block{16, 1.30}, Block{64, 1.10}}) {
            const std::string frames = std::to_string(b.frames);
            goals.push_back({path + ", " + frames + "-frame blocks vs 512", prefix + frames + "/separate/music",
                             {prefix + "512/separate/music"}, b.limit});
        }
    }

    // Inputs and gains cost about what music at a gain of 1 does, with the
    // products guarded and not.
    struct Variant {
        const char* text;
        const char* row;
    };
    const std::string prefix = "core/default/44100/512/separate/";
    for (const std::string guard : {"guarded", "unguarded"}) {
        for (const Variant v : {Variant{"subnormal input vs music", "subnormal"},
                                Variant{"gain 0.5 vs gain 1", "music/gain0.5"},
                                Variant{"gain 1e-39 vs gain 1", "music/gain1e-39"}}) {
            goals.push_back({"core " + guard + ", " + v.text, prefix + v.row + "/" + guard,
                             {prefix + "music/" + guard}, 1.10});
        }
    }
    return goals;
}

}  // namespace vexobit::bench
