// What the native build makes of the web page's work, for the web tests to
// compare bit for bit:
//   web_reference render IN OUT CHANNELS SAMPLE-RATE BLOCK INPUT-GAIN RATE-SETTING OUTPUT-GAIN [FRAME:INDEX=VALUE...]
//       IN holds interleaved 32-bit floats (host byte order); every channel
//       goes through its own signal path in blocks of BLOCK frames, and OUT
//       gets the interleaved result. Each FRAME:INDEX=VALUE sets a parameter
//       before the first block that starts at or after FRAME.
//   web_reference demo OUT      the demo phrase as 32-bit floats
//   web_reference display INDEX VALUE...
//       the plug-in's display text for each value, one per line
// Numbers are parsed as floats, so "0.3" means the float nearest 0.3, as in
// JavaScript's Math.fround.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effect/core/delta_modulator.h"
#include "effect/core/demo_phrase.h"
#include "effect/vexobit.h"

namespace {

int usage() {
    std::fputs("usage: web_reference render IN OUT CHANNELS SAMPLE-RATE BLOCK INPUT-GAIN RATE-SETTING OUTPUT-GAIN "
               "[FRAME:INDEX=VALUE...]\n"
               "       web_reference demo OUT\n"
               "       web_reference display INDEX VALUE...\n",
               stderr);
    return 2;
}

bool writeFloats(const char* path, const std::vector<float>& samples) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return static_cast<bool>(file);
}

struct Change {
    std::size_t frame;
    int index;
    float value;
};

bool parseChanges(int count, char** args, std::vector<Change>& changes) {
    for (int k = 0; k < count; ++k) {
        unsigned long frame = 0;
        int index = 0;
        float value = 0.0f;
        if (std::sscanf(args[k], "%lu:%d=%f", &frame, &index, &value) != 3) return false;
        changes.push_back({frame, index, value});
    }
    return true;
}

int render(int count, char** args) {
    std::ifstream file(args[0], std::ios::binary);
    if (!file) return std::fprintf(stderr, "cannot read %s\n", args[0]), 1;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    const int channels = std::atoi(args[2]);
    const float sampleRate = std::strtof(args[3], nullptr);
    const int block = std::atoi(args[4]);
    const float parameters[3] = {std::strtof(args[5], nullptr), std::strtof(args[6], nullptr),
                                 std::strtof(args[7], nullptr)};
    std::vector<Change> changes;
    if (!parseChanges(count - 8, args + 8, changes)) return usage();
    if (channels < 1 || block < 1 || bytes.size() % (sizeof(float) * channels) != 0) return usage();
    std::vector<float> interleaved(bytes.size() / sizeof(float));
    std::memcpy(interleaved.data(), bytes.data(), bytes.size());
    const std::size_t frames = interleaved.size() / channels;

    std::vector<float> result(interleaved.size());
    std::vector<float> in(block), out(block);
    for (int c = 0; c < channels; ++c) {
        auto modulator = std::make_unique<vexobit::DeltaModulator>();
        for (int p = 0; p < 3; ++p) modulator->setParameter(p, parameters[p]);
        for (std::size_t start = 0; start < frames; start += block) {
            for (const Change& change : changes)
                if (change.frame <= start && change.frame + block > start) modulator->setParameter(change.index, change.value);
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(block, frames - start));
            for (std::int32_t i = 0; i < n; ++i) in[i] = interleaved[(start + i) * channels + c];
            modulator->process(in.data(), out.data(), n, sampleRate);
            for (std::int32_t i = 0; i < n; ++i) result[(start + i) * channels + c] = out[i];
        }
    }
    return writeFloats(args[1], result) ? 0 : 1;
}

int display(int count, char** args) {
    Vexobit effect(nullptr);
    const int index = std::atoi(args[0]);
    for (int k = 1; k < count; ++k) {
        char text[64] = {};
        effect.setParameter(index, std::strtof(args[k], nullptr));
        effect.getParameterDisplay(index, text);
        std::printf("%s\n", text);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "render" && argc >= 10) return render(argc - 2, argv + 2);
    if (command == "demo" && argc == 3) return writeFloats(argv[2], vexobit::demoPhrase()) ? 0 : 1;
    if (command == "display" && argc >= 4) return display(argc - 2, argv + 2);
    return usage();
}
