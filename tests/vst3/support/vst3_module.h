// The built VST3 bundle as a host loads it: the binary found inside the
// bundle folder, opened, its entry called, its factory taken; and plug-in
// instances made by that factory, set up and driven through their
// interfaces. Tests reach the plug-in only through what these hand out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/module_library.h"
#include "tests/vst3/support/host_objects.h"
#include "vst3/vst3_abi.h"

namespace vexobit::test::vst3 {

// The bundle's binary for this platform: Contents/x86_64-linux/Vexobit.so
// or Contents/x86_64-win/Vexobit.vst3.
std::string binaryOf(const std::string& bundle);

// The bundle of this build (VEXOBIT_VST3_BUNDLE).
const char* builtBundle();

class Vst3Module {
public:
    // Opens the bundle's binary, calls ModuleEntry (Linux) or InitDll
    // (Windows) and takes the factory. Check loaded() and error().
    explicit Vst3Module(const std::string& bundle = builtBundle());
    // Releases the factory, calls ModuleExit or ExitDll, closes the binary.
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    bool loaded() const { return factory != nullptr; }
    const std::string& error() const { return why; }
    const ModuleLibrary& library() const { return *binary; }
    IPluginFactory* pluginFactory() const { return factory; }
    // The factory's IPluginFactory3 view (its own reference), or null.
    IPluginFactory3* factory3() const { return factoryV3; }
    const IPluginFactoryMethods& methods() const { return *factory->vtbl; }

private:
    std::unique_ptr<ModuleLibrary> binary;
    IPluginFactory* factory = nullptr;
    IPluginFactory3* factoryV3 = nullptr;
    std::string why;
};

// The one Vst3Module every test of the program shares, opened on first use,
// with the heap probe installed for it.
Vst3Module& sharedModule();
// Whether the heap probe watches the shared module; why not, when it does not.
bool heapWatched(const char** why = nullptr);

// A plug-in instance from the factory with its three interfaces, each
// holding its own reference; initialized, and terminated and released on
// destruction.
class Instance {
public:
    explicit Instance(Vst3Module& module = sharedModule());
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;

    const IComponentMethods& c() const { return *component->vtbl; }
    const IAudioProcessorMethods& p() const { return *processor->vtbl; }
    const IEditControllerMethods& e() const { return *controller->vtbl; }

    // setBusArrangements with one input and one output bus.
    tresult arrange(SpeakerArrangement in, SpeakerArrangement out);
    // setupProcessing (real-time, 32-bit samples), setActive(true),
    // setProcessing(true); answers kResultOk when all three did.
    tresult start(double sampleRate, int32 maxBlock = 4096);
    // setProcessing(false), setActive(false).
    void stop();

    // One process call over the given channels (an empty list leaves the
    // bus out); answers what process answered. The heap probe watches the
    // call itself.
    tresult process(std::vector<const float*> inputs, std::vector<float*> outputs, int32 frames,
                    ParameterChanges* changes = nullptr, uint64* outputSilence = nullptr);
    // Heap calls seen inside process calls so far (0 when the heap cannot be
    // watched; see heapWatched()).
    long heapCalls = 0;

    // getState into a fresh stream; the bytes written.
    std::vector<std::uint8_t> saveState();
    tresult restoreState(const std::vector<std::uint8_t>& bytes);
};

}  // namespace vexobit::test::vst3
