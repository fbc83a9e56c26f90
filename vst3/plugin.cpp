// The object's life: creation, interface queries, references, and the
// IPluginBase calls the component and the controller share.
#include "vst3/plugin.h"

#include <cstring>
#include <new>

namespace vexobit::vst3 {

namespace {
// The same byte comparison as the factory's, over b.size() bytes of `a`.
bool sameUid(const TUID a, const Uid& b) { return std::memcmp(a, b.data(), b.size()) == 0; }
}  // namespace

// With nothrow new, running out of memory yields null, which createInstance reports as
// kOutOfMemory.
Plugin* Plugin::create() noexcept { return new (std::nothrow) Plugin(); }

// Each base's record points at its own static method table. Processor and controller both start
// from the spec defaults, so the cores match them before any state is restored.
Plugin::Plugin() noexcept
    : IComponent{&componentMethods}, IAudioProcessor{&processorMethods}, IEditController{&controllerMethods} {
    for (int i = 0; i < kParameterCount; ++i) {
        const ParamValue value = kParameters[static_cast<std::size_t>(i)].defaultNormalized;
        applyToProcessor(static_cast<ParamID>(i), value);
        controllerValues[i].store(value, std::memory_order_relaxed);
    }
}

// Lets go of a handler still held when the host releases without calling terminate.
Plugin::~Plugin() { setComponentHandler(nullptr); }

tresult Plugin::queryInterface(const TUID iid, void** obj) noexcept {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid) return kInvalidArgument;
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginBaseIid) || sameUid(iid, kIComponentIid))
        *obj = static_cast<IComponent*>(this);
    else if (sameUid(iid, kIAudioProcessorIid))
        *obj = static_cast<IAudioProcessor*>(this);
    else if (sameUid(iid, kIEditControllerIid))
        *obj = static_cast<IEditController*>(this);
    else
        return kNoInterface;
    // A reference is added only when an interface is handed out.
    addRef();
    return kResultOk;
}

uint32 Plugin::addRef() noexcept { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Plugin::release() noexcept {
    // acq_rel makes other threads' writes, done before their releases, visible before the delete.
    const uint32 left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// The host context is not kept.
tresult Plugin::initialize(FUnknown* /*context*/) noexcept { return kResultOk; }

tresult Plugin::terminate() noexcept { return setComponentHandler(nullptr); }

}  // namespace vexobit::vst3
