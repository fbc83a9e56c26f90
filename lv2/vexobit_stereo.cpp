// Vexobit (stereo): left and right through two independent delta-modulation
// channels with shared controls.
#include <algorithm>
#include <cstdint>
#include <new>

#include <lv2/core/lv2.h>

#include "effect/core/host_buffers.h"
#include "lv2/controls.h"
#include "lv2/descriptors.h"
#include "lv2/plugins.h"

namespace vexobit::lv2 {
namespace {

struct Stereo {
    explicit Stereo(float rate) : sampleRate(rate) {}

    float sampleRate;
    DeltaModulator channels[2];
    ControlPorts controls;
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
};

// Frames of the right input copied at a time when the left output would
// overwrite it; small enough for the stack.
constexpr std::uint32_t kCopyFrames = 256;

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    if (!usableHostRate(rate)) return nullptr;
    return new (std::nothrow) Stereo(static_cast<float>(rate));
}

void connectPort(LV2_Handle instance, std::uint32_t port, void* data) {
    auto* self = static_cast<Stereo*>(instance);
    switch (port) {
    case kStereoInputGain:
    case kStereoTickRate:
    case kStereoOutputGain: self->controls.port[port] = static_cast<const float*>(data); break;
    case kStereoInLeft: self->inLeft = static_cast<const float*>(data); break;
    case kStereoInRight: self->inRight = static_cast<const float*>(data); break;
    case kStereoOutLeft: self->outLeft = static_cast<float*>(data); break;
    case kStereoOutRight: self->outRight = static_cast<float*>(data); break;
    default: break;
    }
}

// Hosts reuse an activated instance for unrelated audio (another channel,
// another file): it starts as a new instance would.
void activate(LV2_Handle instance) {
    for (DeltaModulator& channel : static_cast<Stereo*>(instance)->channels) channel.reset();
}

void run(LV2_Handle instance, std::uint32_t frames) {
    auto* self = static_cast<Stereo*>(instance);
    if (!self->inLeft || !self->inRight || !self->outLeft || !self->outRight) return;
    applyControls(self->controls, self->channels, 2);
    DeltaModulator& left = self->channels[0];
    DeltaModulator& right = self->channels[1];
    const float rate = self->sampleRate;
    // Each channel may run in place; only a left output on the right input's
    // memory needs that input saved before the left channel writes.
    if (!buffersOverlap(self->outLeft, self->inRight, frames)) {
        const auto n = static_cast<std::int32_t>(std::min<std::uint32_t>(frames, INT32_MAX));
        left.process(self->inLeft, self->outLeft, n, rate);
        right.process(self->inRight, self->outRight, n, rate);
        return;
    }
    float saved[kCopyFrames];
    for (std::uint32_t done = 0; done < frames; done += kCopyFrames) {
        const std::uint32_t n = std::min(frames - done, kCopyFrames);
        std::copy_n(self->inRight + done, n, saved);
        left.process(self->inLeft + done, self->outLeft + done, static_cast<std::int32_t>(n), rate);
        right.process(saved, self->outRight + done, static_cast<std::int32_t>(n), rate);
    }
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle instance) { delete static_cast<Stereo*>(instance); }

const void* extensionData(const char*) { return nullptr; }

constexpr LV2_Descriptor kDescriptor = {
    kStereoUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

const LV2_Descriptor* stereoDescriptor() noexcept { return &kDescriptor; }

}  // namespace vexobit::lv2
