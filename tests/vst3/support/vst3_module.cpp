/*
 * Loads the built VST3 bundle the way a host does and makes plug-in instances from it. Vst3Module
 * opens the platform's binary, runs its entry function, and takes the factory and, when it is
 * offered, its IPluginFactory3 view; any failure leaves factory null with a reason in why.
 * sharedModule opens one module for all tests and installs the heap probe on it once. Instance
 * creates class 0's component, queries its processor and controller, and initializes it; process
 * arms the probe only around the plug-in's process call.
 */
#include "tests/vst3/support/vst3_module.h"

#include <gtest/gtest.h>

#include "tests/support/heap_probe.h"

namespace vexobit::test::vst3 {

namespace {
// Reported by heapWatched when the probe is not installed; heap::install receives its address.
const char* heapProblem = "the shared module was not opened";
bool heapInstalled = false;
}  // namespace

std::string binaryOf(const std::string& bundle) {
#if defined(_WIN32)
    return bundle + "/Contents/x86_64-win/Vexobit.vst3";
#else
    return bundle + "/Contents/x86_64-linux/Vexobit.so";
#endif
}

const char* builtBundle() { return VEXOBIT_VST3_BUNDLE; }

Vst3Module::Vst3Module(const std::string& bundle) : binary(std::make_unique<ModuleLibrary>(binaryOf(bundle))) {
    if (!binary->loaded()) {
        why = binary->error();
        return;
    }
#if defined(_WIN32)
    // Optional on Windows; a module that has it must agree to be used.
    if (auto init = binary->function<InitDllProc>("InitDll"); init && !init()) {
        why = "InitDll answered false";
        return;
    }
#else
    // Both exports must exist before ModuleEntry runs, so a module that has been entered can be
    // exited.
    auto entry = binary->function<ModuleEntryProc>("ModuleEntry");
    if (!entry || !binary->function<ModuleExitProc>("ModuleExit")) {
        why = "ModuleEntry or ModuleExit is not exported";
        return;
    }
    if (!entry(binary->nativeHandle())) {
        why = "ModuleEntry answered false";
        return;
    }
#endif
    auto getFactory = binary->function<GetFactoryProc>("GetPluginFactory");
    // Every early return leaves factory null, which is what loaded() reports.
    factory = getFactory ? getFactory() : nullptr;
    if (!factory) {
        why = "GetPluginFactory is missing or answered null";
        return;
    }
    void* v3 = nullptr;
    // A failed query leaves factoryV3 null; a successful one holds its own reference, released in
    // the destructor.
    if (factory->vtbl->unknown.queryInterface(factory, kIPluginFactory3Iid.data(), &v3) == kResultOk)
        factoryV3 = static_cast<IPluginFactory3*>(v3);
}

Vst3Module::~Vst3Module() {
    if (factoryV3) factoryV3->vtbl->factory2.factory.unknown.release(factoryV3);
    if (factory) factory->vtbl->unknown.release(factory);
    // The exit function runs whenever the binary opened, even when entry failed or no factory came
    // back.
    if (!binary->loaded()) return;
#if defined(_WIN32)
    if (auto exit = binary->function<ExitDllProc>("ExitDll")) exit();
#else
    if (auto exit = binary->function<ModuleExitProc>("ModuleExit")) exit();
#endif
}

Vst3Module& sharedModule() {
    static Vst3Module module;
    // Runs once, after the static module is constructed; a module that failed to load leaves
    // heapInstalled false.
    static const bool probed = [] {
        if (module.loaded()) heapInstalled = heap::install(module.library().nativeHandle(), &heapProblem);
        return true;
    }();
    (void)probed;
    return module;
}

bool heapWatched(const char** why) {
    // Forces the one-time probe install before its result is read.
    sharedModule();
    if (why) *why = heapInstalled ? nullptr : heapProblem;
    return heapInstalled;
}

// ---- Instance -------------------------------------------------------------

Instance::Instance(Vst3Module& module) {
    if (!module.loaded()) {
        ADD_FAILURE() << "the module did not load: " << module.error();
        return;
    }
    // As a host does: the class from the factory's list, the component first.
    PClassInfo info{};
    if (module.methods().getClassInfo(module.pluginFactory(), 0, &info) != kResultOk) {
        ADD_FAILURE() << "the factory describes no class 0";
        return;
    }
    void* object = nullptr;
    const tresult created =
        module.methods().createInstance(module.pluginFactory(), info.cid, kIComponentIid.data(), &object);
    if (created != kResultOk || !object) {
        ADD_FAILURE() << "createInstance answered " << created;
        return;
    }
    // The component comes from createInstance; processor and controller are queries on it, each
    // with its own reference, so the destructor releases three.
    component = static_cast<IComponent*>(object);
    void* processorObject = nullptr;
    void* controllerObject = nullptr;
    c().base.unknown.queryInterface(component, kIAudioProcessorIid.data(), &processorObject);
    c().base.unknown.queryInterface(component, kIEditControllerIid.data(), &controllerObject);
    processor = static_cast<IAudioProcessor*>(processorObject);
    controller = static_cast<IEditController*>(controllerObject);
    EXPECT_NE(processor, nullptr);
    EXPECT_NE(controller, nullptr);
    // No host context is passed to initialize.
    EXPECT_EQ(c().base.initialize(component, nullptr), kResultOk);
}

Instance::~Instance() {
    if (!component) return;
    // terminate comes before the releases, while every reference is still held.
    c().base.terminate(component);
    if (controller) e().base.unknown.release(controller);
    if (processor) p().unknown.release(processor);
    c().base.unknown.release(component);
}

tresult Instance::arrange(SpeakerArrangement in, SpeakerArrangement out) {
    return p().setBusArrangements(processor, &in, 1, &out, 1);
}

tresult Instance::start(double sampleRate, int32 maxBlock) {
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    tresult result = p().setupProcessing(processor, &setup);
    if (result != kResultOk) return result;
    // Setup, then activation, then processing; the first failure stops the chain and is answered.
    result = c().setActive(component, 1);
    if (result != kResultOk) return result;
    return p().setProcessing(processor, 1);
}

void Instance::stop() {
    p().setProcessing(processor, 0);
    c().setActive(component, 0);
}

tresult Instance::process(std::vector<const float*> inputs, std::vector<float*> outputs, int32 frames,
                          ParameterChanges* changes, uint64* outputSilence) {
    std::vector<float*> in;
    // Bus buffers take non-const channel pointers; this copy lives until process returns.
    for (const float* channel : inputs) in.push_back(const_cast<float*>(channel));
    AudioBusBuffers inBus{};
    inBus.numChannels = static_cast<int32>(in.size());
    inBus.channelBuffers32 = in.data();
    AudioBusBuffers outBus{};
    outBus.numChannels = static_cast<int32>(outputs.size());
    outBus.channelBuffers32 = outputs.data();
    // Every silence flag is set beforehand, so outputSilence shows which ones the plug-in cleared.
    outBus.silenceFlags = ~uint64{0};

    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    // An empty channel list sends no bus: a count of 0 and a null pointer.
    data.numInputs = in.empty() ? 0 : 1;
    data.numOutputs = outputs.empty() ? 0 : 1;
    data.inputs = in.empty() ? nullptr : &inBus;
    data.outputs = outputs.empty() ? nullptr : &outBus;
    data.inputParameterChanges = changes;

    // Reset and armed right around the call; heapCalls accumulates over all process calls of this
    // instance.
    heap::reset();
    heap::arm();
    const tresult result = p().process(processor, &data);
    heap::disarm();
    heapCalls += heap::count();
    if (outputSilence) *outputSilence = outBus.silenceFlags;
    return result;
}

std::vector<std::uint8_t> Instance::saveState() {
    MemoryStream stream;
    EXPECT_EQ(c().getState(component, &stream), kResultOk);
    // The stream lives in this frame, so its count must be back at 1 when getState returns.
    EXPECT_EQ(stream.references(), 1u) << "the plug-in kept a reference to the stream";
    return stream.bytes;
}

tresult Instance::restoreState(const std::vector<std::uint8_t>& bytes) {
    MemoryStream stream(bytes);
    const tresult result = c().setState(component, &stream);
    EXPECT_EQ(stream.references(), 1u) << "the plug-in kept a reference to the stream";
    return result;
}

}  // namespace vexobit::test::vst3
