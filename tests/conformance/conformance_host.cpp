/*
 * Shared host state and helpers for the conformance tests. They cover the loaded module, the run's
 * seed, a host log, the host callback, a Plugin wrapper that drives one effect through the VST
 * ABI, guarded stereo buffers, the fixture and signal helpers. openModule must run before any
 * Plugin is built, because module() dereferences the stored pointer. Plugin::process sets inAudio
 * and arms a heap::Watch around processReplacing. hostCallback and the heap probe record what
 * happens in that window, and ConformanceTest::TearDown checks those records after each fixture
 * test.
 */
#include "tests/conformance/conformance_host.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace conformance {

namespace {
// Null until openModule runs, and null again after closeModule.
std::unique_ptr<vexobit::test::ModuleLibrary> openedModule;
HostLog theLog;

std::uint32_t chooseSeed() {
    if (const char* fixed = std::getenv("VEXOBIT_CONFORMANCE_SEED")) {
        // Base 0 accepts decimal, 0x hex and 0-prefixed octal; text that cannot be parsed yields
        // 0.
        return static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 0));
    }
    return std::random_device{}();
}
}  // namespace

const vexobit::test::ModuleLibrary& module() { return *openedModule; }

void openModule(const char* path) { openedModule = std::make_unique<vexobit::test::ModuleLibrary>(path); }

void closeModule() { openedModule.reset(); }

std::uint32_t seed() {
    // The function-local static is chosen on the first call only, so the start-up print and every
    // test see the same seed.
    static const std::uint32_t chosen = chooseSeed();
    return chosen;
}

HostLog& hostLog() { return theLog; }

VstIntPtr VSTCALLBACK hostCallback(AEffect* /*effect*/, VstInt32 opcode, VstInt32 /*index*/, VstIntPtr /*value*/,
                                   void* /*ptr*/, float /*opt*/) {
    // Every callback is counted. Calls made while inAudio is set are also counted apart, together
    // with their opcode.
    theLog.calls.fetch_add(1);
    if (theLog.inAudio.load()) {
        theLog.callsDuringAudio.fetch_add(1);
        theLog.lastOpcodeDuringAudio.store(opcode);
    }
    return opcode == audioMasterVersion ? theLog.versionAnswer.load() : 0;
}

Plugin::Plugin(const char* entryName) {
    const VstPluginMainProc entry = module().function<VstPluginMainProc>(entryName);
    // The failure is recorded, but the object is left with a null effect; tests check record()
    // before using it.
    if (!entry) {
        ADD_FAILURE() << "the module exports no " << entryName;
        return;
    }
    effect = entry(hostCallback);
    if (!effect) {
        ADD_FAILURE() << entryName << " answered no effect";
        return;
    }
    // Host switch-on order: open, then sample rate, block size and mains on.
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, kSampleRate);
    dispatch(effSetBlockSize, 0, kMaxBlock);
    dispatch(effMainsChanged, 0, 1);
}

Plugin::~Plugin() {
    // Skipped when construction failed or close() already ran, since both leave effect null.
    if (!effect) return;
    dispatch(effMainsChanged, 0, 0);
    close();
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Plugin::process(float** inputs, float** outputs, VstInt32 frames) {
    // The Watch's scope covers only the processReplacing call, inside the inAudio window.
    theLog.inAudio.store(true);
    {
        heap::Watch watch;
        effect->processReplacing(effect, inputs, outputs, frames);
    }
    theLog.inAudio.store(false);
}

void Plugin::setParameter(VstInt32 index, float value) { effect->setParameter(effect, index, value); }

float Plugin::getParameter(VstInt32 index) { return effect->getParameter(effect, index); }

VstIntPtr Plugin::close() {
    const VstIntPtr answer = effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    // Nulling the record keeps the destructor from sending a second effClose.
    effect = nullptr;
    return answer;
}

StereoBuffer::StereoBuffer(std::size_t frames) : size(frames) {
    for (int c = 0; c < 2; ++c) {
        // Each channel holds frames+kGuard samples, all set to the sentinel; with 256 frames,
        // samples 256 to 271 are the guard.
        storage[c].assign(frames + kGuard, kSentinel);
        pointers[c] = storage[c].data();
    }
}

bool StereoBuffer::guardsIntact() const {
    for (const auto& channel : storage) {
        for (std::size_t i = size; i < channel.size(); ++i) {
            if (channel[i] != kSentinel) return false;
        }
    }
    return true;
}

void StereoBuffer::fill(float value) {
    // Only the first size samples change, so the guard keeps its sentinel.
    for (auto& channel : storage) std::fill(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(size), value);
}

void ConformanceTest::SetUp() {
    // Both counters are cleared here so TearDown judges only this test; the total calls count is
    // not reset.
    heap::reset();
    theLog.callsDuringAudio.store(0);
}

void ConformanceTest::TearDown() {
    EXPECT_EQ(heap::count(), 0) << "processReplacing used the heap (" << heap::mechanism() << ")";
    EXPECT_EQ(theLog.callsDuringAudio.load(), 0)
        << "processReplacing called the host, last opcode " << theLog.lastOpcodeDuringAudio.load();
}

std::vector<float> makeSignal(std::size_t frames, std::uint32_t signalSeed, float peak) {
    std::mt19937 random(signalSeed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_real_distribution<float> frequency(20.0f, 5000.0f);
    // The two frequencies are drawn before any noise, so the same seed always gives the same
    // signal.
    const float f1 = frequency(random), f2 = frequency(random);
    std::vector<float> signal(frames);
    constexpr float kTwoPi = 6.2831853f;
    for (std::size_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / Plugin::kSampleRate;
        // The weights 0.5, 0.3 and 0.2 add up to 1, so |value| is at most 1 and each sample is at
        // most peak in size.
        const float value = 0.5f * std::sin(kTwoPi * f1 * t) + 0.3f * std::sin(kTwoPi * f2 * t) + 0.2f * noise(random);
        signal[i] = value * peak;
    }
    return signal;
}

::testing::AssertionResult finiteWithin(const float* samples, std::size_t frames, float limit) {
    for (std::size_t i = 0; i < frames; ++i) {
        if (!std::isfinite(samples[i]) || std::fabs(samples[i]) > limit) {
            // Reports the first sample that is not finite or lies beyond the limit.
            return ::testing::AssertionFailure() << "sample " << i << " is " << samples[i] << ", limit " << limit;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace conformance
