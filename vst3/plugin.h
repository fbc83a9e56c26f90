// Vexobit as one VST3 object: the component (buses, activation, state), its
// audio processor and its edit controller, the way the standard lets a
// simple effect be a single class. The host reaches each interface through
// queryInterface; the object embeds one interface record per interface, each
// pointing at a method table of static thunks that recover the object with a
// single static_cast and call the member of the same name.
//
// Processor and controller keep their own copy of the parameters, as the
// standard separates them: the processor's values change with the parameter
// changes of process() (and a restored state), the controller's with
// setParamNormalized (and setComponentState). Each channel runs through its
// own core.
#pragma once

#include <atomic>

#include "effect/core/delta_modulator.h"
#include "vst3/parameters.h"
#include "vst3/saved_state.h"
#include "vst3/vst3_abi.h"

namespace vexobit::vst3 {

// The class the factory makes.
inline constexpr Uid kVexobitClassId = makeUid(0x5B70F9B3, 0x5DCC4369, 0x87D2BF01, 0x58387522);

class Plugin final : public IComponent, public IAudioProcessor, public IEditController {
public:
    static constexpr int kMaxChannels = 2;

    // A new instance holding one reference, or null when memory runs out.
    static Plugin* create() noexcept;

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // FUnknown. FUnknown and IPluginBase answer the IComponent record, which
    // is the object's identity; IAudioProcessor and IEditController their
    // own. The last release deletes the object.
    tresult queryInterface(const TUID iid, void** obj) noexcept;
    uint32 addRef() noexcept;
    uint32 release() noexcept;

    // IPluginBase, for the component and the controller alike: nothing to set
    // up; terminate lets go of the component handler.
    tresult initialize(FUnknown* context) noexcept;
    tresult terminate() noexcept;

    // IComponent. One audio input bus and one audio output bus, both main and
    // active by default; no event buses. setActive(true) clears every
    // channel's signal state, as a new instance has it. getState writes the
    // processor's values in the form of saved_state.h; setState restores
    // them (the controller's too) or refuses the bytes and changes nothing.
    tresult getControllerClassId(TUID classId) noexcept;
    tresult setIoMode(IoMode mode) noexcept;
    int32 getBusCount(MediaType type, BusDirection dir) noexcept;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) noexcept;
    tresult getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) noexcept;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) noexcept;
    tresult setActive(TBool state) noexcept;
    tresult setState(IBStream* state) noexcept;
    tresult getState(IBStream* state) noexcept;

    // IAudioProcessor. Arrangements: stereo to stereo (the default), mono to
    // mono, mono to stereo (one channel, both outputs alike); anything else
    // answers kResultFalse and keeps the current one, as does any change
    // while active. 32-bit samples only. Any positive, finite host rate.
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) noexcept;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) noexcept;
    tresult canProcessSampleSize(int32 symbolicSampleSize) noexcept;
    uint32 getLatencySamples() noexcept;
    tresult setupProcessing(ProcessSetup* setup) noexcept;
    tresult setProcessing(TBool state) noexcept;
    // Runs the block, split at the sample offsets of its parameter changes.
    // Allocates nothing, locks nothing, calls the host only to read its
    // parameter queues. See plugin_processor.cpp for buffers the host leaves
    // out.
    tresult process(ProcessData* data) noexcept;
    // How long the output can go on after the input falls silent: the quiet
    // limit (20 ms of ticks) and the ticks around it at the slowest rate.
    uint32 getTailSamples() noexcept;

    // IEditController. getState and setState hold nothing of the controller's
    // own (every setting is the component's); setComponentState takes the
    // component's saved values.
    tresult setComponentState(IBStream* state) noexcept;
    tresult setControllerState(IBStream* state) noexcept;
    tresult getControllerState(IBStream* state) noexcept;
    int32 getParameterCount() noexcept;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo* info) noexcept;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) noexcept;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue* valueNormalized) noexcept;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) noexcept;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) noexcept;
    ParamValue getParamNormalized(ParamID id) noexcept;
    tresult setParamNormalized(ParamID id, ParamValue value) noexcept;
    tresult setComponentHandler(IComponentHandler* handler) noexcept;
    // No editor of its own: hosts show their generic controls.
    IPlugView* createView(FIDString name) noexcept;

private:
    Plugin() noexcept;
    ~Plugin();

    // Sets a processor value (within 0..1) and every core's parameter.
    void applyToProcessor(ParamID id, ParamValue normalized) noexcept;
    // Runs frames [start, start + count) of the block through the cores.
    void render(const ProcessData& data, int32 start, int32 count) noexcept;

    static const IComponentMethods componentMethods;
    static const IAudioProcessorMethods processorMethods;
    static const IEditControllerMethods controllerMethods;

    std::atomic<uint32> references{1};

    // Processor side. The values are read and written by the audio thread
    // and by state restores on the host's main thread.
    DeltaModulator channels[kMaxChannels];
    std::atomic<ParamValue> processorValues[kParameterCount];
    float sampleRate = 44100.0f;
    SpeakerArrangement inputArrangement = kArrangementStereo;
    SpeakerArrangement outputArrangement = kArrangementStereo;
    bool active = false;

    // Controller side.
    std::atomic<ParamValue> controllerValues[kParameterCount];
    IComponentHandler* componentHandler = nullptr;
};

static_assert(std::atomic<ParamValue>::is_always_lock_free);

}  // namespace vexobit::vst3
