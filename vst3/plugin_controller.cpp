// IEditController: the parameters as the host's generic controls show them.
#include <cmath>

#include "vst3/plugin.h"
#include "vst3/string128.h"

namespace vexobit::vst3 {

// Restores from the component's saved bytes but updates only the controller's copy; the
// processor's values stay as they were. A refused stream leaves every value unchanged.
tresult Plugin::setComponentState(IBStream* state) noexcept {
    ParameterValues values{};
    const tresult result = readState(state, values);
    if (result != kResultOk) return result;
    for (int i = 0; i < kParameterCount; ++i)
        controllerValues[i].store(values[static_cast<std::size_t>(i)], std::memory_order_relaxed);
    return kResultOk;
}

// The controller keeps no state of its own: saving writes nothing and restoring reads nothing, and
// both succeed.
tresult Plugin::setControllerState(IBStream* /*state*/) noexcept { return kResultOk; }

tresult Plugin::getControllerState(IBStream* /*state*/) noexcept { return kResultOk; }

int32 Plugin::getParameterCount() noexcept { return kParameterCount; }

tresult Plugin::getParameterInfo(int32 paramIndex, ParameterInfo* info) noexcept {
    // The range check keeps describeParameter within 0..kParameterCount-1; a null record is
    // refused before anything is written.
    if (!info || paramIndex < 0 || paramIndex >= kParameterCount) return kInvalidArgument;
    describeParameter(paramIndex, *info);
    return kResultOk;
}

tresult Plugin::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) noexcept {
    // The value is clamped before formatting, and a NaN is refused by the test below.
    const ParamValue value = clampNormalized(valueNormalized);
    if (!string || !knownParameter(id) || std::isnan(value)) return kInvalidArgument;
    writeString(textOf(id, value).data(), string);
    return kResultOk;
}

tresult Plugin::getParamValueByString(ParamID id, TChar* string, ParamValue* valueNormalized) noexcept {
    if (!string || !valueNormalized || !knownParameter(id)) return kInvalidArgument;
    char text[kString128Units];
    // The host's UTF-16 text is narrowed into a 128-byte buffer. Non-ASCII or unterminated text
    // answers kResultFalse, not kInvalidArgument, and so does text that normalizedOfText cannot
    // parse.
    if (!readAscii(string, text, kString128Units)) return kResultFalse;
    const auto value = normalizedOfText(id, text);
    if (!value) return kResultFalse;
    *valueNormalized = *value;
    return kResultOk;
}

ParamValue Plugin::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) noexcept {
    return plainOf(id, valueNormalized);
}

ParamValue Plugin::plainParamToNormalized(ParamID id, ParamValue plainValue) noexcept {
    return normalizedOfPlain(id, plainValue);
}

ParamValue Plugin::getParamNormalized(ParamID id) noexcept {
    // An unknown id answers 0.0 instead of indexing past controllerValues.
    return knownParameter(id) ? controllerValues[id].load(std::memory_order_relaxed) : 0.0;
}

tresult Plugin::setParamNormalized(ParamID id, ParamValue value) noexcept {
    // Changes only the controller's copy; the processor's values change only through setState or
    // the parameter queues handed to process().
    value = clampNormalized(value);
    if (!knownParameter(id) || std::isnan(value)) return kInvalidArgument;
    controllerValues[id].store(value, std::memory_order_relaxed);
    return kResultOk;
}

tresult Plugin::setComponentHandler(IComponentHandler* handler) noexcept {
    // Setting the same handler again returns early, so its reference count is left alone.
    if (handler == componentHandler) return kResultOk;
    // The new handler gains its reference before the old one is released. Passing null releases
    // the current handler and leaves none.
    if (handler) handler->vtbl->unknown.addRef(handler);
    if (componentHandler) componentHandler->vtbl->unknown.release(componentHandler);
    componentHandler = handler;
    return kResultOk;
}

// Every request for a view answers null, whatever its name.
IPlugView* Plugin::createView(FIDString /*name*/) noexcept { return nullptr; }

}  // namespace vexobit::vst3
