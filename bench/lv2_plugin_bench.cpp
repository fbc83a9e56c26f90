/*
 * Times LV2 plug-ins as a host would, and registers one benchmark row per plug-in in the ratio
 * table, or a missing row when a plug-in can't be used. registerOne looks up a plug-in by URI and
 * builds a probe Host to count its audio inputs; then it registers runPlugin, which builds its own
 * Host and runs one 512-frame block per iteration. Host owns the Features offered at
 * instantiation, every buffer its ports are connected to, and the instance. Worlds keeps the two
 * lilv worlds alive for the whole program, because the plug-in pointers handed to the benchmarks
 * belong to those worlds.
 */
#include "bench/lv2_plugin_bench.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_inputs.h"
#include "tests/support/lilv_instance.h"

namespace vexobit::bench {
namespace {

constexpr double kSampleRate = 44100.0;
constexpr int kFrames = 512;
// Capacity of an output atom sequence, in bytes.
constexpr std::uint32_t kAtomCapacity = 8192;

struct Peer {
    const char* row;
    const char* uri;
    const char* package;
};

const Peer kOurs[] = {
    {"lv2/vexobit/44100/512/music", "urn:vexobit:lv2:stereo", "this build"},
    {"lv2/vexobit-mono/44100/512/music", "urn:vexobit:lv2:mono", "this build"},
};
const Peer kPeers[] = {
    {"peer/swh-smooth-decimator/44100/512/music", "http://plugin.org.uk/swh-plugins/smoothDecimate", "swh-lv2"},
    {"peer/swh-decimator/44100/512/music", "http://plugin.org.uk/swh-plugins/decimator", "swh-lv2"},
    {"peer/mda-degrade/44100/512/music", "http://drobilla.net/plugins/mda/Degrade", "mda-lv2"},
    {"peer/calf-crusher/44100/512/music", "http://calf.sourceforge.net/plugins/Crusher", "calf-plugins"},
};
// The module's row these are compared with: one instance, one channel.
constexpr char kModuleRow[] = "effect/default/44100/512/separate/music";

// The URID map some plug-ins need at instantiation.
class UridMap {
public:
    UridMap() {
        map.handle = this;
        // The handle points at this object, so a UridMap must stay at one address once plug-ins
        // hold the map.
        map.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->id(uri); };
    }
    LV2_URID id(const char* uri) {
        for (std::size_t k = 0; k < uris.size(); ++k) {
            // Ids start at 1 because LV2 reserves 0 for no URID. The first new URI gets 1, the
            // second gets 2, and asking for the first again returns 1.
            if (uris[k] == uri) return static_cast<LV2_URID>(k + 1);
        }
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    LV2_URID_Map map{};

private:
    std::vector<std::string> uris;
};

// What a host offers the timed plug-ins at instantiation: the URID map and
// the block length, fixed and bounded.
class Features {
public:
    Features() {
        const LV2_URID intType = urids.id(LV2_ATOM__Int);
        // Minimum, nominal and maximum block length all point at the same 512, and the all-zero
        // entry ends the list.
        options = {
            {LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_BUF_SIZE__nominalBlockLength), sizeof block, intType, &block},
            {LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_BUF_SIZE__maxBlockLength), sizeof block, intType, &block},
            {LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_BUF_SIZE__minBlockLength), sizeof block, intType, &block},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        mapFeature = {LV2_URID__map, &urids.map};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        features = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
    }
    // Copying is deleted because the options point at this object's block, and the feature list
    // points at its own members.
    Features(const Features&) = delete;
    Features& operator=(const Features&) = delete;

    // Null-terminated, as lilv_plugin_instantiate takes them.
    const LV2_Feature* const* list() const { return features.data(); }
    UridMap urids;

private:
    std::int32_t block = kFrames;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, optionsFeature{}, boundedFeature{};
    std::vector<const LV2_Feature*> features;
};

// Everything a host keeps for one timed instance.
class Host {
public:
    // features is declared before instance, so it is already built when its list is passed to
    // instantiation.
    Host(LilvWorld* world, const LilvPlugin* plugin) : plugin(plugin), instance(plugin, kSampleRate, features.list()) {
        if (!instance.get()) return;
        connectOthers(world);
        // Ports are connected before activation, so the plug-in never sees an unconnected required
        // port when it runs.
        instance.activate();
    }

    bool ok() const { return instance.get() != nullptr; }
    int channels() const { return static_cast<int>(audioIn.size()); }

    // One block as lv2bench runs it: every audio port connected, then run.
    void runBlock(const float* const* in) {
        for (std::size_t k = 0; k < audioIn.size(); ++k) {
            lilv_instance_connect_port(instance.get(), audioIn[k], const_cast<float*>(in[k]));
        }
        for (std::size_t k = 0; k < audioOut.size(); ++k) {
            lilv_instance_connect_port(instance.get(), audioOut[k], outputs[k].data());
        }
        for (LV2_Atom_Sequence* sequence : atomOut) {
            // A host hands each output sequence over as a Chunk whose size is the capacity left
            // after the atom header. The plug-in may have written events on the last block, so
            // this is set again before every block.
            sequence->atom.size = kAtomCapacity - sizeof(LV2_Atom);
            sequence->atom.type = chunkType;
        }
        lilv_instance_run(instance.get(), kFrames);
    }

private:
    // Controls at their defaults, atom ports to empty sequences where they
    // must be connected, CV ports to silence.
    void connectOthers(LilvWorld* world) {
        auto node = [&](const char* uri) { return std::unique_ptr<LilvNode, decltype(&lilv_node_free)>(lilv_new_uri(world, uri), lilv_node_free); };
        const auto inputClass = node(LV2_CORE__InputPort), audioClass = node(LV2_CORE__AudioPort),
                   controlClass = node(LV2_CORE__ControlPort), atomClass = node(LV2_ATOM__AtomPort),
                   cvClass = node(LV2_CORE__CVPort), optional = node(LV2_CORE__connectionOptional);
        const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
        // Sized to every port up front and never resized, so the address connected for each
        // control stays valid.
        controls.assign(count, 0.0f);
        chunkType = features.urids.id(LV2_ATOM__Chunk);
        for (std::uint32_t index = 0; index < count; ++index) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            const bool input = lilv_port_is_a(plugin, port, inputClass.get());
            if (lilv_port_is_a(plugin, port, audioClass.get())) {
                (input ? audioIn : audioOut).push_back(index);
            } else if (lilv_port_is_a(plugin, port, controlClass.get())) {
                LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
                lilv_port_get_range(plugin, port, &def, &min, &max);
                // The plug-in's default, else its minimum, else 0.
                controls[index] = def ? lilv_node_as_float(def) : min ? lilv_node_as_float(min) : 0.0f;
                lilv_node_free(def);
                lilv_node_free(min);
                lilv_node_free(max);
                lilv_instance_connect_port(instance.get(), index, &controls[index]);
            } else if (lilv_port_is_a(plugin, port, atomClass.get())) {
                // Optional atom ports are left unconnected.
                if (lilv_port_has_property(plugin, port, optional.get())) continue;
                // 1024 64-bit words give 8192 bytes, aligned to 8 as atoms need. Each buffer is
                // its own vector, so growing atomBuffers moves the buffers without moving their
                // data.
                auto& buffer = atomBuffers.emplace_back(kAtomCapacity / sizeof(std::uint64_t), 0);
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
                // A body with no events: an empty sequence.
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sequence->atom.type = features.urids.id(LV2_ATOM__Sequence);
                if (!input) atomOut.push_back(sequence);
                lilv_instance_connect_port(instance.get(), index, sequence);
            } else if (lilv_port_is_a(plugin, port, cvClass.get())) {
                auto& buffer = cvBuffers.emplace_back(kFrames, 0.0f);
                lilv_instance_connect_port(instance.get(), index, buffer.data());
            }
        }
        // One 512-frame buffer per audio output. Audio inputs are connected in runBlock, to the
        // caller's samples.
        outputs.assign(audioOut.size(), std::vector<float>(kFrames));
    }

    const LilvPlugin* plugin;
    Features features;
    std::vector<std::uint32_t> audioIn, audioOut;
    std::vector<float> controls;
    std::vector<std::vector<std::uint64_t>> atomBuffers;
    std::vector<LV2_Atom_Sequence*> atomOut;
    LV2_URID chunkType = 0;
    std::vector<std::vector<float>> cvBuffers;
    std::vector<std::vector<float>> outputs;
    // Last, so the instance is deactivated and freed while the buffers it
    // was connected to still exist.
    test::OwnedLilvInstance instance;
};

// Our bundle alone, from the build tree, and the machine's plug-ins, in
// worlds of their own so an installed copy of ours cannot stand in.
struct Worlds {
    Worlds() : ours(lilv_world_new()), machine(lilv_world_new()) {
        // lilv takes bundle URIs with a trailing slash.
        LilvNode* bundle = lilv_new_file_uri(ours, nullptr, VEXOBIT_LV2_BUNDLE "/");
        lilv_world_load_bundle(ours, bundle);
        lilv_node_free(bundle);
        // Every bundle on the machine's LV2 path.
        lilv_world_load_all(machine);
    }
    ~Worlds() {
        lilv_world_free(ours);
        lilv_world_free(machine);
    }
    LilvWorld* ours;
    LilvWorld* machine;
};

Worlds& worlds() {
    // Built on first use during registration and freed at exit, after the benchmarks that hold its
    // plug-ins have run.
    static Worlds w;
    return w;
}

const LilvPlugin* find(LilvWorld* world, const char* uri) {
    LilvNode* node = lilv_new_uri(world, uri);
    // Null when the world has no plug-in with this URI; the plug-in belongs to the world.
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    return plugin;
}

void runPlugin(benchmark::State& state, LilvWorld* world, const LilvPlugin* plugin) {
    Host host(world, plugin);
    if (!host.ok()) {
        state.SkipWithError("instantiation failed");
        return;
    }
    // Every channel gets the music; the second starts half way through, so
    // the channels differ.
    const std::vector<float>& music = inputSignal(Input::kMusic);
    const std::size_t length = music.size();
    // Two copies back to back, so a channel starting half way can read a whole block past the end
    // of the first copy. The largest end read is 65024 + 32768 + 512 = 98304, within 131072.
    std::vector<float> doubled(music);
    doubled.insert(doubled.end(), music.begin(), music.end());
    std::size_t offset = 0;
    std::vector<const float*> in(static_cast<std::size_t>(host.channels()));
    for (auto _ : state) {
        // The channel offset alternates between 0 and half the length: 0 for channels 0 and 2,
        // 32768 for channels 1 and 3.
        for (std::size_t k = 0; k < in.size(); ++k) in[k] = doubled.data() + offset + (k * length / 2) % length;
        host.runBlock(in.data());
        benchmark::ClobberMemory();
        offset += kFrames;
        // 65536 / 512 = 128 blocks. After 65024 the next offset would end past 65536, so it wraps
        // to 0 and every block is used.
        if (offset + kFrames > length) offset = 0;
    }
    using benchmark::Counter;
    const double channelFrames = static_cast<double>(kFrames) * host.channels();
    // Inverting a rate of channel-frames × 1e-9 per second gives nanoseconds per channel-frame.
    // For example, a stereo block of 1024 channel-frames that takes 10240 ns gives 10.
    state.counters["ns/frame/channel"] =
        Counter(channelFrames * 1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void registerOne(RatioTable& table, LilvWorld* world, const Peer& peer) {
    const LilvPlugin* plugin = find(world, peer.uri);
    int channels = 0;
    if (plugin) {
        // Counted once here so the table can divide by the channels.
        Host probe(world, plugin);
        // The probe is a full instance that is destroyed here; runPlugin builds a fresh one.
        channels = probe.ok() ? probe.channels() : 0;
    }
    if (channels == 0) {
        // A URI with no plug-in is reported as not installed; a plug-in that is found but won't
        // instantiate is reported as such.
        table.describeMissing(peer.row, std::string(plugin ? "missing: would not instantiate (" : "missing: not installed (") +
                                            peer.package + ")");
        return;
    }
    benchmark::RegisterBenchmark(peer.row, runPlugin, world, plugin);
    // Frames count every channel, so the table's ns/frame is per channel, and the x baseline
    // column divides by the module's row.
    table.describe(peer.row, {kFrames * channels, kSampleRate, kModuleRow});
}

}  // namespace

void registerLv2Plugins(RatioTable& table) {
    // Our rows come first, then the peers, and the table lists them in that order.
    for (const Peer& peer : kOurs) registerOne(table, worlds().ours, peer);
    for (const Peer& peer : kPeers) registerOne(table, worlds().machine, peer);
}

}  // namespace vexobit::bench
