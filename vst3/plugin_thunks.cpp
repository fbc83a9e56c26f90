// The method tables of the object's three interface records. Each thunk
// recovers the object from the record the host called through and calls the
// member of the same name; nothing else happens here.
#include "vst3/plugin.h"

namespace vexobit::vst3 {

namespace {

// Recovers the Plugin in two steps: first to the interface record self points at, then a
// static_cast down to Plugin, which shifts by that record's offset inside Plugin. A direct cast
// from void* to Plugin* would skip the shift and reach the wrong address for any record not placed
// first.
template <typename Interface>
Plugin* of(void* self) {
    return static_cast<Plugin*>(static_cast<Interface*>(self));
}

// FUnknown and IPluginBase, reached through any of the three records.
template <typename Interface>
struct Base {
    // Each of the three instantiations shifts from its own record, so queryInterface, addRef and
    // release reach the same Plugin whichever record the host holds. All three share its one
    // reference count.
    static tresult VST3_CALL queryInterface(void* s, const TUID iid, void** obj) {
        return of<Interface>(s)->queryInterface(iid, obj);
    }
    static uint32 VST3_CALL addRef(void* s) { return of<Interface>(s)->addRef(); }
    static uint32 VST3_CALL release(void* s) { return of<Interface>(s)->release(); }
    // initialize and terminate are reached through the component and controller tables. The
    // processor table carries only the FUnknown part.
    static tresult VST3_CALL initialize(void* s, FUnknown* context) { return of<Interface>(s)->initialize(context); }
    static tresult VST3_CALL terminate(void* s) { return of<Interface>(s)->terminate(); }

    // A constant per instantiation, so it can be nested by value at the head of pluginBase and of
    // the processor table.
    static constexpr FUnknownMethods unknown = {queryInterface, addRef, release};
    // IPluginBase's table begins with FUnknown's, so a record reached through either table also
    // works as an FUnknown.
    static constexpr IPluginBaseMethods pluginBase = {unknown, initialize, terminate};
};

using ThroughComponent = Base<IComponent>;
using ThroughProcessor = Base<IAudioProcessor>;
using ThroughController = Base<IEditController>;

// Named as the members they call, so each table reads like the interface.
namespace thunk {

tresult VST3_CALL getControllerClassId(void* s, TUID classId) {
    // Each thunk names its interface in of<...>, and that must be the interface whose table holds
    // it: self points at that record, and the wrong type would shift to the wrong address.
    return of<IComponent>(s)->getControllerClassId(classId);
}
tresult VST3_CALL setIoMode(void* s, IoMode mode) { return of<IComponent>(s)->setIoMode(mode); }
int32 VST3_CALL getBusCount(void* s, MediaType type, BusDirection dir) {
    return of<IComponent>(s)->getBusCount(type, dir);
}
tresult VST3_CALL getBusInfo(void* s, MediaType type, BusDirection dir, int32 index, BusInfo* bus) {
    return of<IComponent>(s)->getBusInfo(type, dir, index, bus);
}
tresult VST3_CALL getRoutingInfo(void* s, RoutingInfo* in, RoutingInfo* out) {
    return of<IComponent>(s)->getRoutingInfo(in, out);
}
tresult VST3_CALL activateBus(void* s, MediaType type, BusDirection dir, int32 index, TBool state) {
    return of<IComponent>(s)->activateBus(type, dir, index, state);
}
tresult VST3_CALL setActive(void* s, TBool state) { return of<IComponent>(s)->setActive(state); }
tresult VST3_CALL setState(void* s, IBStream* state) { return of<IComponent>(s)->setState(state); }
tresult VST3_CALL getState(void* s, IBStream* state) { return of<IComponent>(s)->getState(state); }

tresult VST3_CALL setBusArrangements(void* s, SpeakerArrangement* in, int32 numIns, SpeakerArrangement* out,
                                     int32 numOuts) {
    // The processor thunks cast through IAudioProcessor, the record whose table lists them.
    return of<IAudioProcessor>(s)->setBusArrangements(in, numIns, out, numOuts);
}
tresult VST3_CALL getBusArrangement(void* s, BusDirection dir, int32 index, SpeakerArrangement* arr) {
    return of<IAudioProcessor>(s)->getBusArrangement(dir, index, arr);
}
tresult VST3_CALL canProcessSampleSize(void* s, int32 size) {
    return of<IAudioProcessor>(s)->canProcessSampleSize(size);
}
uint32 VST3_CALL getLatencySamples(void* s) { return of<IAudioProcessor>(s)->getLatencySamples(); }
tresult VST3_CALL setupProcessing(void* s, ProcessSetup* setup) {
    return of<IAudioProcessor>(s)->setupProcessing(setup);
}
tresult VST3_CALL setProcessing(void* s, TBool state) { return of<IAudioProcessor>(s)->setProcessing(state); }
// The audio-thread entry adds nothing to the member call, so process() sees the host's data
// unchanged.
tresult VST3_CALL process(void* s, ProcessData* data) { return of<IAudioProcessor>(s)->process(data); }
uint32 VST3_CALL getTailSamples(void* s) { return of<IAudioProcessor>(s)->getTailSamples(); }

tresult VST3_CALL setComponentState(void* s, IBStream* state) {
    // The controller thunks cast through IEditController, the record whose table lists them.
    return of<IEditController>(s)->setComponentState(state);
}
tresult VST3_CALL setControllerState(void* s, IBStream* state) {
    // The controller's state slots call setControllerState and getControllerState. The component's
    // setState and getState live on the same object under the plain names, so the distinct names
    // keep the two pairs apart.
    return of<IEditController>(s)->setControllerState(state);
}
tresult VST3_CALL getControllerState(void* s, IBStream* state) {
    return of<IEditController>(s)->getControllerState(state);
}
int32 VST3_CALL getParameterCount(void* s) { return of<IEditController>(s)->getParameterCount(); }
tresult VST3_CALL getParameterInfo(void* s, int32 index, ParameterInfo* info) {
    return of<IEditController>(s)->getParameterInfo(index, info);
}
tresult VST3_CALL getParamStringByValue(void* s, ParamID id, ParamValue value, String128 string) {
    return of<IEditController>(s)->getParamStringByValue(id, value, string);
}
tresult VST3_CALL getParamValueByString(void* s, ParamID id, TChar* string, ParamValue* value) {
    return of<IEditController>(s)->getParamValueByString(id, string, value);
}
ParamValue VST3_CALL normalizedParamToPlain(void* s, ParamID id, ParamValue value) {
    return of<IEditController>(s)->normalizedParamToPlain(id, value);
}
ParamValue VST3_CALL plainParamToNormalized(void* s, ParamID id, ParamValue value) {
    return of<IEditController>(s)->plainParamToNormalized(id, value);
}
ParamValue VST3_CALL getParamNormalized(void* s, ParamID id) { return of<IEditController>(s)->getParamNormalized(id); }
tresult VST3_CALL setParamNormalized(void* s, ParamID id, ParamValue value) {
    return of<IEditController>(s)->setParamNormalized(id, value);
}
tresult VST3_CALL setComponentHandler(void* s, IComponentHandler* handler) {
    return of<IEditController>(s)->setComponentHandler(handler);
}
IPlugView* VST3_CALL createView(void* s, FIDString name) { return of<IEditController>(s)->createView(name); }

}  // namespace thunk

}  // namespace

// Entries bind to IComponentMethods by position, not by name. Two entries with the same signature,
// such as setState and getState, would still compile if swapped, and the host would then call the
// wrong member.
const IComponentMethods Plugin::componentMethods = {
    ThroughComponent::pluginBase,
    thunk::getControllerClassId,
    thunk::setIoMode,
    thunk::getBusCount,
    thunk::getBusInfo,
    thunk::getRoutingInfo,
    thunk::activateBus,
    thunk::setActive,
    thunk::setState,
    thunk::getState,
};

// IAudioProcessor extends FUnknown directly, so this table begins with only the FUnknown part,
// unlike the other two.
const IAudioProcessorMethods Plugin::processorMethods = {
    ThroughProcessor::unknown,
    thunk::setBusArrangements,
    thunk::getBusArrangement,
    thunk::canProcessSampleSize,
    thunk::getLatencySamples,
    thunk::setupProcessing,
    thunk::setProcessing,
    thunk::process,
    thunk::getTailSamples,
};

// setControllerState and getControllerState fill the slots that IEditControllerMethods names
// setState and getState; as elsewhere, the order must follow the table's fields.
const IEditControllerMethods Plugin::controllerMethods = {
    ThroughController::pluginBase,
    thunk::setComponentState,
    thunk::setControllerState,
    thunk::getControllerState,
    thunk::getParameterCount,
    thunk::getParameterInfo,
    thunk::getParamStringByValue,
    thunk::getParamValueByString,
    thunk::normalizedParamToPlain,
    thunk::plainParamToNormalized,
    thunk::getParamNormalized,
    thunk::setParamNormalized,
    thunk::setComponentHandler,
    thunk::createView,
};

}  // namespace vexobit::vst3
