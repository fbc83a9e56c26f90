// Vexobit Mono: one channel in, one out.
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

struct Mono {
    explicit Mono(float rate) : sampleRate(rate) {}

    float sampleRate;
    DeltaModulator channel;
    ControlPorts controls;
    const float* in = nullptr;
    float* out = nullptr;
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    if (!usableHostRate(rate)) return nullptr;
    return new (std::nothrow) Mono(static_cast<float>(rate));
}

void connectPort(LV2_Handle instance, std::uint32_t port, void* data) {
    auto* self = static_cast<Mono*>(instance);
    switch (port) {
    case kMonoInputGain:
    case kMonoTickRate:
    case kMonoOutputGain: self->controls.port[port] = static_cast<const float*>(data); break;
    case kMonoIn: self->in = static_cast<const float*>(data); break;
    case kMonoOut: self->out = static_cast<float*>(data); break;
    default: break;
    }
}

// Hosts reuse an activated instance for unrelated audio (another channel,
// another file): it starts as a new instance would.
void activate(LV2_Handle instance) { static_cast<Mono*>(instance)->channel.reset(); }

void run(LV2_Handle instance, std::uint32_t frames) {
    auto* self = static_cast<Mono*>(instance);
    if (!self->in || !self->out) return;
    applyControls(self->controls, &self->channel, 1);
    // The core reads its input before writing, so in == out is fine.
    const auto n = static_cast<std::int32_t>(std::min<std::uint32_t>(frames, INT32_MAX));
    self->channel.process(self->in, self->out, n, self->sampleRate);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle instance) { delete static_cast<Mono*>(instance); }

const void* extensionData(const char*) { return nullptr; }

constexpr LV2_Descriptor kDescriptor = {
    kMonoUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

const LV2_Descriptor* monoDescriptor() noexcept { return &kDescriptor; }

}  // namespace vexobit::lv2
