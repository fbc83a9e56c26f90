// IComponent: buses, activation and the saved state.
#include <cstring>

#include "vst3/plugin.h"
#include "vst3/string128.h"

namespace vexobit::vst3 {

namespace {
// Any arrangement other than mono counts as two channels; setBusArrangements in the processor file
// admits only mono and stereo, so this answers 1 or 2.
int32 channelCount(SpeakerArrangement arrangement) { return arrangement == kArrangementMono ? 1 : 2; }
// True only for bus 0 of an audio input or output, the single bus getBusCount reports in each
// direction; event buses and any other index fail.
bool isMainAudioBus(MediaType type, BusDirection dir, int32 index) {
    return type == kAudio && (dir == kInput || dir == kOutput) && index == 0;
}
}  // namespace

// A single object holds the controller: hosts find it by querying the
// component for IEditController.
tresult Plugin::getControllerClassId(TUID /*classId*/) noexcept { return kNotImplemented; }

// Every mode is accepted and none changes what the component does.
tresult Plugin::setIoMode(IoMode /*mode*/) noexcept { return kResultOk; }

int32 Plugin::getBusCount(MediaType type, BusDirection dir) noexcept {
    // One audio bus per direction; event buses and any other direction answer 0.
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult Plugin::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) noexcept {
    // A null record, or any bus but the main audio input or output, is refused before the host's
    // record is touched.
    if (!bus || !isMainAudioBus(type, dir, index)) return kInvalidArgument;
    // Zeroing the whole record first leaves nothing of the host's earlier contents in any field.
    std::memset(bus, 0, sizeof *bus);
    bus->mediaType = kAudio;
    bus->direction = dir;
    // The count follows the arrangement last accepted by setBusArrangements: mono gives 1, stereo
    // 2.
    bus->channelCount = channelCount(dir == kInput ? inputArrangement : outputArrangement);
    writeString(dir == kInput ? "Input" : "Output", bus->name);
    bus->busType = kMain;
    bus->flags = kDefaultActive;
    return kResultOk;
}

tresult Plugin::getRoutingInfo(RoutingInfo* /*inInfo*/, RoutingInfo* /*outInfo*/) noexcept { return kNotImplemented; }

// Both buses stay in use whatever the host asks; process() copes with
// either missing.
tresult Plugin::activateBus(MediaType type, BusDirection dir, int32 index, TBool /*state*/) noexcept {
    // Only the bus address is checked; the requested state is not recorded.
    return isMainAudioBus(type, dir, index) ? kResultOk : kInvalidArgument;
}

tresult Plugin::setActive(TBool state) noexcept {
    // The channels are reset only on the inactive-to-active transition, so a repeated
    // setActive(true) leaves running channels undisturbed.
    if (state && !active)
        for (DeltaModulator& channel : channels) channel.reset();
    // Stored as a plain bool, so any nonzero TBool counts as active.
    active = state != 0;
    return kResultOk;
}

tresult Plugin::setState(IBStream* state) noexcept {
    ParameterValues values{};
    // readState leaves `values` untouched on failure, and returning here means a refused stream
    // changes neither the processor nor the controller.
    const tresult result = readState(state, values);
    if (result != kResultOk) return result;
    // Each value goes to both sides, so getParamNormalized reports the restored values as well as
    // the channels using them.
    for (int i = 0; i < kParameterCount; ++i) {
        applyToProcessor(static_cast<ParamID>(i), values[static_cast<std::size_t>(i)]);
        controllerValues[i].store(values[static_cast<std::size_t>(i)], std::memory_order_relaxed);
    }
    return kResultOk;
}

tresult Plugin::getState(IBStream* state) noexcept {
    // Saves the processor's values, the ones last applied through setState or process(), not the
    // controller's copy.
    ParameterValues values{};
    for (int i = 0; i < kParameterCount; ++i)
        values[static_cast<std::size_t>(i)] = processorValues[i].load(std::memory_order_relaxed);
    return writeState(state, values);
}

// Callers must pass a known id, since it indexes processorValues unchecked: setState loops over
// 0..kParameterCount-1, and process() checks knownParameter first. The normalized value is stored
// for getState, converted once by coreValueOf, and the same result is set on every channel.
void Plugin::applyToProcessor(ParamID id, ParamValue normalized) noexcept {
    processorValues[id].store(normalized, std::memory_order_relaxed);
    const float value = coreValueOf(id, normalized);
    for (DeltaModulator& channel : channels) channel.setParameter(static_cast<int>(id), value);
}

}  // namespace vexobit::vst3
