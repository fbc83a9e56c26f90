// The C interface of vexobit.wasm, the one the page and its AudioWorklet
// both call. A channel is one signal path with fixed input and output
// buffers in wasm memory: JavaScript writes a block into the input, calls
// vexobit_process and reads the output, so nothing is allocated per block.
// The parameter display texts come from the functions next to the core that
// the plug-in's texts are checked against, so the page shows what a host
// shows.
//
// A channel is handed out as its address. Every function that takes one
// first checks that it is a channel made here and not yet destroyed: a null,
// destroyed or made-up address is ignored (nothing is written through it)
// and the function answers 0 or null.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "effect/core/delta_modulator.h"
#include "effect/core/demo_phrase.h"
#include "effect/core/gain_text.h"
#include "effect/core/rate_table.h"
#include "effect/core/rate_text.h"

#define VEXOBIT_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

// Frames one vexobit_process call takes at most; a render quantum is 128.
constexpr std::int32_t kMaxBlockFrames = 4096;

struct Channel {
    vexobit::DeltaModulator modulator;
    float input[kMaxBlockFrames];
    float output[kMaxBlockFrames];
    // The list of live channels, newest first.
    Channel* older = nullptr;
    Channel* newer = nullptr;
};

// Channels are made with malloc, which answers null when memory is full
// (the module is linked with ABORTING_MALLOC=0); operator new, even the
// nothrow one, aborts the instance there when exceptions are off.
static_assert(alignof(Channel) <= alignof(std::max_align_t));

Channel* newestChannel = nullptr;

// Compares addresses only, so a stale one is never read through. A page
// holds a few channels at a time.
bool isLive(const Channel* channel) {
    for (const Channel* live = newestChannel; live != nullptr; live = live->older)
        if (live == channel) return true;
    return false;
}

// The last display text asked for, handed to JavaScript by address.
char displayText[std::max(vexobit::kRateTextBytes, vexobit::kGainTextBytes)];

template <std::size_t n>
const char* keep(const std::array<char, n>& text) {
    std::memcpy(displayText, text.data(), n);
    return displayText;
}

}  // namespace

// A new channel with the plug-in's defaults and cleared signal state, or
// null when wasm memory is full; the instance carries on either way.
VEXOBIT_EXPORT Channel* vexobit_create() {
    void* memory = std::malloc(sizeof(Channel));
    if (memory == nullptr) return nullptr;
    auto* channel = new (memory) Channel;
    channel->older = newestChannel;
    if (newestChannel != nullptr) newestChannel->newer = channel;
    newestChannel = channel;
    return channel;
}

VEXOBIT_EXPORT void vexobit_destroy(Channel* channel) {
    if (!isLive(channel)) return;
    if (channel->newer != nullptr) channel->newer->older = channel->older;
    else newestChannel = channel->older;
    if (channel->older != nullptr) channel->older->newer = channel->newer;
    channel->~Channel();
    std::free(channel);
}

VEXOBIT_EXPORT float* vexobit_input(Channel* channel) { return isLive(channel) ? channel->input : nullptr; }

VEXOBIT_EXPORT float* vexobit_output(Channel* channel) { return isLive(channel) ? channel->output : nullptr; }

VEXOBIT_EXPORT std::int32_t vexobit_max_block_frames() { return kMaxBlockFrames; }

// 0: input gain, 1: tick-rate setting, 2: output gain, as the plug-in's
// parameters (linear gains, setting 0..1).
VEXOBIT_EXPORT void vexobit_set_parameter(Channel* channel, std::int32_t index, float value) {
    if (isLive(channel)) channel->modulator.setParameter(index, value);
}

VEXOBIT_EXPORT float vexobit_get_parameter(Channel* channel, std::int32_t index) {
    return isLive(channel) ? channel->modulator.getParameter(index) : 0.0f;
}

// Processes `frames` samples of the input buffer into the output buffer at
// `sampleRate`. Frame counts above the buffers' size are cut to it; answers
// the number of frames processed.
VEXOBIT_EXPORT std::int32_t vexobit_process(Channel* channel, std::int32_t frames, float sampleRate) {
    if (!isLive(channel)) return 0;
    if (frames > kMaxBlockFrames) frames = kMaxBlockFrames;
    channel->modulator.process(channel->input, channel->output, frames, sampleRate);
    return frames < 0 ? 0 : frames;
}

// The plug-in's display text for parameter `index` at `value`: "0.00",
// "-6.0", "-oo" for the gains, "NTSC $F - 33143.90" for the tick rate; empty
// for other indices. The text stays valid until the next call.
VEXOBIT_EXPORT const char* vexobit_parameter_display(std::int32_t index, float value) {
    switch (index) {
    case vexobit::DeltaModulator::kInputGain:
    case vexobit::DeltaModulator::kOutputGain: return keep(vexobit::gainText(value));
    case vexobit::DeltaModulator::kRateSetting: return keep(vexobit::rateText(vexobit::selectRateEntry(value)));
    default: displayText[0] = 0; return displayText;
    }
}

// The rate table entry (0..31) a tick-rate setting selects.
VEXOBIT_EXPORT std::int32_t vexobit_rate_entry(float setting) { return vexobit::selectRateEntry(setting); }

VEXOBIT_EXPORT std::int32_t vexobit_rate_count() { return vexobit::kRateCount; }

// The tick-rate setting that stands for rate table entry `entry`.
VEXOBIT_EXPORT float vexobit_rate_setting_of(std::int32_t entry) { return vexobit::rateSettingOfEntry(entry); }

// The demo phrase, made on first use and kept.
namespace {
const std::vector<float>* demo() {
    static const std::vector<float> phrase = vexobit::demoPhrase();
    return &phrase;
}
}  // namespace

VEXOBIT_EXPORT const float* vexobit_demo_phrase() { return demo()->data(); }

VEXOBIT_EXPORT std::int32_t vexobit_demo_frames() { return static_cast<std::int32_t>(demo()->size()); }

VEXOBIT_EXPORT std::int32_t vexobit_demo_sample_rate() { return vexobit::kDemoSampleRate; }
