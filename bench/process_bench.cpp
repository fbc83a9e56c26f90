// processReplacing in ns per frame, for the core signal path and for the
// effect as a host calls it, against the tick-phase recurrence alone: the
// serial part of the work no rearrangement can remove.
//
//   build/bench/bench/vexobit_bench [--vexobit_path=avx2|baseline] [--benchmark_filter=REGEX]
//                                   [other Google Benchmark flags]
//
// --vexobit_path runs the core and the module with a narrower loop than the
// processor's own, to time on one machine the loop others run (the LV2
// plug-ins are modules of their own and keep theirs).
// After the usual report, a table lists each benchmark's fastest repetition
// per frame, as a multiple of real time, and as a multiple of the baseline
// with the same tick period and block size; then the speed goals in
// goals.cpp, each met or not, for those whose rows ran.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_inputs.h"
#include "bench/goals.h"
#if VEXOBIT_BENCH_LV2
#include "bench/lv2_plugin_bench.h"
#endif
#include "bench/ratio_table.h"
#include "effect/core/delta_modulator.h"
#include "effect/core/rate_table.h"
#include "effect/core/vector_path.h"
#include "effect/vexobit.h"

namespace vexobit::bench {
namespace {

struct Setting {
    const char* name;
    float rateSetting;
};
// The default (NTSC 33143.9 Hz), the slowest (PAL 4177.4 Hz) and the fastest (PAL 33252.1 Hz) tick rate.
constexpr Setting kSettings[] = {{"default", 0.99f}, {"slowest", 0.0f}, {"fastest", 0.5f}};
constexpr float kSampleRates[] = {44100.0f, 96000.0f};
constexpr int kBlocks[] = {16, 64, 512, 4096};
constexpr Input kInputs[] = {Input::kMusic, Input::kSilence, Input::kDenormal, Input::kSubnormal};
// Host rates below the tick rate, where a frame holds several ticks: their
// rows are set against the 44.1 kHz default baseline, so they read as a
// multiple of what a frame costs there.
constexpr float kLowSampleRates[] = {22050.0f, 8000.0f};
constexpr Setting kFastest = kSettings[2];

struct Config {
    Setting setting;
    float sampleRate;
    int frames;
    bool inPlace;
    Input input;
    float inputGain = 1.0f;
    // Products kept off subnormal arithmetic (true) or not (false) whatever
    // the processor (see vector_path.h), so both paths are measured anywhere;
    // empty leaves the processor's default.
    std::optional<bool> guarded = std::nullopt;
};

void setCounters(benchmark::State& state, int frames, float sampleRate) {
    using benchmark::Counter;
    const double perIteration = frames;
    state.counters["frames/s"] = Counter(perIteration, Counter::kIsIterationInvariantRate);
    state.counters["ns/frame"] = Counter(perIteration * 1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["x_realtime"] = Counter(perIteration / sampleRate, Counter::kIsIterationInvariantRate);
}

// Steps through the long input a block at a time, wrapping before the end.
class InputCursor {
public:
    InputCursor(Input input, int frames) : signal(inputSignal(input)), frames(static_cast<std::size_t>(frames)) {}
    const float* next() {
        const float* block = signal.data() + offset;
        offset += frames;
        if (offset + frames > signal.size()) offset = 0;
        return block;
    }

private:
    const std::vector<float>& signal;
    std::size_t frames;
    std::size_t offset = 0;
};

// The block to process: the fresh input itself, or a copy of it in the
// output buffer for in-place runs (the copy is part of the measured time).
const float* stage(const float* fresh, float* inPlaceBuffer, bool inPlace, int frames) {
    if (!inPlace) return fresh;
    std::memcpy(inPlaceBuffer, fresh, sizeof(float) * static_cast<std::size_t>(frames));
    return inPlaceBuffer;
}

void runCore(benchmark::State& state, Config c) {
    DeltaModulator modulator;
    modulator.setParameter(DeltaModulator::kRateSetting, c.setting.rateSetting);
    modulator.setParameter(DeltaModulator::kInputGain, c.inputGain);
    InputCursor cursor(c.input, c.frames);
    std::vector<float> out0(static_cast<std::size_t>(c.frames));
    const bool guardedBefore = subnormalGuarded();
    if (c.guarded) guardSubnormals(*c.guarded);
    for (auto _ : state) {
        const float* in = stage(cursor.next(), out0.data(), c.inPlace, c.frames);
        modulator.process(in, out0.data(), c.frames, c.sampleRate);
        benchmark::ClobberMemory();
    }
    guardSubnormals(guardedBefore);
    setCounters(state, c.frames, c.sampleRate);
}

// Through the plug-in record, as a host calls it.
void runEffect(benchmark::State& state, Config c) {
    Vexobit effect(nullptr);
    effect.setSampleRate(c.sampleRate);
    effect.setParameter(DeltaModulator::kRateSetting, c.setting.rateSetting);
    AEffect* record = effect.getAeffect();
    InputCursor cursor(c.input, c.frames);
    std::vector<float> out0(static_cast<std::size_t>(c.frames)), out1(out0.size());
    for (auto _ : state) {
        float* in = const_cast<float*>(stage(cursor.next(), out0.data(), c.inPlace, c.frames));
        float* inputs[2] = {in, in};
        float* outputs[2] = {out0.data(), out1.data()};
        record->processReplacing(record, inputs, outputs, c.frames);
        benchmark::ClobberMemory();
    }
    setCounters(state, c.frames, c.sampleRate);
}

// Per frame: phase += 1; when it reaches the period, subtract the period.
// The phase carries over between blocks and is published once per block, so
// the loop cannot be folded away; float arithmetic as in the signal path.
void runBaseline(benchmark::State& state, float sampleRate, float rateSetting, int frames) {
    float period = static_cast<float>(sampleRate / rateTable[static_cast<std::size_t>(selectRateEntry(rateSetting))]);
    benchmark::DoNotOptimize(period);
    float phase = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            phase += 1.0f;
            if (phase >= period) phase -= period;
        }
        benchmark::DoNotOptimize(phase);
    }
    setCounters(state, frames, sampleRate);
}

std::string baselineName(const Setting& s, float sampleRate, int frames) {
    return "baseline/" + std::string(s.name) + "/" + std::to_string(static_cast<int>(sampleRate)) + "/" +
           std::to_string(frames);
}

void registerAll(RatioTable& table) {
    for (const Setting& s : kSettings) {
        for (const float rate : kSampleRates) {
            for (const int frames : kBlocks) {
                const std::string base = baselineName(s, rate, frames);
                benchmark::RegisterBenchmark(base.c_str(), runBaseline, rate, s.rateSetting, frames);
                table.describe(base, {frames, rate, ""});
                for (const char* path : {"core", "effect"}) {
                    for (const bool inPlace : {false, true}) {
                        for (const Input input : kInputs) {
                            const std::string name = std::string(path) + "/" + s.name + "/" +
                                                     std::to_string(static_cast<int>(rate)) + "/" +
                                                     std::to_string(frames) + (inPlace ? "/inplace/" : "/separate/") +
                                                     inputName(input);
                            const Config c{s, rate, frames, inPlace, input};
                            if (std::string_view(path) == "core") benchmark::RegisterBenchmark(name.c_str(), runCore, c);
                            else benchmark::RegisterBenchmark(name.c_str(), runEffect, c);
                            table.describe(name, {frames, rate, base});
                        }
                    }
                }
            }
        }
    }
}

void registerLowRates(RatioTable& table) {
    const std::string base = baselineName(kSettings[0], 44100.0f, 512);
    for (const float rate : kLowSampleRates) {
        for (const char* path : {"core", "effect"}) {
            const std::string name = std::string(path) + "/" + kFastest.name + "/" +
                                     std::to_string(static_cast<int>(rate)) + "/512/separate/music";
            const Config c{kFastest, rate, 512, false, Input::kMusic};
            if (std::string_view(path) == "core") benchmark::RegisterBenchmark(name.c_str(), runCore, c);
            else benchmark::RegisterBenchmark(name.c_str(), runEffect, c);
            table.describe(name, {512, rate, base});
        }
    }
}

// Music through other input gains: a gain other than 1 takes the product
// path, and a subnormal gain makes every product subnormal. Each, and music
// and subnormal input at a gain of 1, with the products guarded (as on
// processors that take microcode assists) and unguarded, whichever the
// processor's default: the rows without either suffix measure that default.
void registerGains(RatioTable& table) {
    struct Row {
        const char* name;
        Input input;
        float gain;
    };
    const std::string base = baselineName(kSettings[0], 44100.0f, 512);
    for (const Row r : {Row{"music/gain0.5", Input::kMusic, 0.5f}, Row{"music/gain1e-39", Input::kMusic, 1e-39f},
                        Row{"music", Input::kMusic, 1.0f}, Row{"subnormal", Input::kSubnormal, 1.0f}}) {
        for (const bool guarded : {false, true}) {
            const std::string name =
                std::string("core/default/44100/512/separate/") + r.name + (guarded ? "/guarded" : "/unguarded");
            Config c{kSettings[0], 44100.0f, 512, false, r.input, r.gain};
            c.guarded = guarded;
            benchmark::RegisterBenchmark(name.c_str(), runCore, c);
            table.describe(name, {512, 44100.0f, base});
        }
    }
}

bool hasFlag(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).substr(0, flag.size()) == flag) return true;
    }
    return false;
}

// The loop --vexobit_path=NAME asks for, if it is there; nullopt for none,
// and an unknown name is an error.
std::optional<VectorPath> requestedPath(std::vector<char*>& args, bool& unknown) {
    constexpr std::string_view flag = "--vexobit_path=";
    for (auto it = args.begin() + 1; it != args.end(); ++it) {
        const std::string_view arg(*it);
        if (arg.substr(0, flag.size()) != flag) continue;
        const std::string_view name = arg.substr(flag.size());
        args.erase(it);
        if (name == "avx512") return VectorPath::kAvx512;
        if (name == "avx2") return VectorPath::kAvx2;
        if (name == "baseline") return VectorPath::kBaseline;
        unknown = true;
        return std::nullopt;
    }
    return std::nullopt;
}

const char* vectorPathName(VectorPath path) {
    switch (path) {
    case VectorPath::kAvx512: return "AVX-512, 16 frames a group";
    case VectorPath::kAvx2: return "AVX2, 8 frames a group";
    default: return "baseline";
    }
}

}  // namespace
}  // namespace vexobit::bench

int main(int argc, char** argv) {
    using namespace vexobit::bench;
    RatioTable table;
    table.setGoals(speedGoals());
    registerAll(table);
    registerLowRates(table);
    registerGains(table);
#if VEXOBIT_BENCH_LV2
    registerLv2Plugins(table);
#endif

    // Short measurements repeated a few times: the fastest repetition is the
    // one least disturbed by whatever else the machine is running.
    std::vector<char*> args(argv, argv + argc);
    bool unknownPath = false;
    if (const auto path = requestedPath(args, unknownPath); path && !vexobit::selectVectorPath(*path)) {
        std::cerr << "vexobit_bench: this build or processor lacks the loop --vexobit_path asks for\n";
        return 1;
    }
    if (unknownPath) {
        std::cerr << "vexobit_bench: --vexobit_path takes avx512, avx2 or baseline\n";
        return 1;
    }
    char minTime[] = "--benchmark_min_time=0.05";
    char repetitions[] = "--benchmark_repetitions=3";
    if (!hasFlag(argc, argv, "--benchmark_min_time")) args.push_back(minTime);
    if (!hasFlag(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    // Figures are only comparable for the same loop: name the one in use.
    benchmark::AddCustomContext("vexobit vector path", vectorPathName(vexobit::vectorPath()));
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks(&table);
    table.print(std::cout);
    benchmark::Shutdown();
    return 0;
}
