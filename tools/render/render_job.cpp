#include "tools/render/render_job.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "tools/render/console.h"
#include "tools/render/failure.h"
#include "tools/render/plugin_host.h"

namespace render {

namespace {

int chooseFormat(const AudioReader& reader, const RenderJob& job, const RenderSettings& settings) {
    const std::string type = !settings.type.empty() ? settings.type
                             : job.output == kStandardStream ? std::string()
                                                             : typeOfName(job.output);
    const SF_INFO& info = reader.info();
    // The frames the file holds, not those its header may promise: those
    // are what the result gets.
    return containerForSize(outputFormat(info, type, settings.samples), info.channels, reader.frames(),
                            reader.framesEstimated());
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

// Prints "WHAT DETAIL" the first time WHAT comes up in this run: a batch
// into one container says once what it cannot hold.
void noteOnce(const std::string& what, const std::string& detail) {
    static std::mutex mutex;
    static std::set<std::string> told;
    {
        std::lock_guard lock(mutex);
        if (!told.insert(what).second) return;
    }
    printNote(what + detail);
}

std::string outputName(const std::filesystem::path& output) {
    return output == kStandardStream ? std::string("standard output") : output.string();
}

// Test-only, not for users: with VEXOBIT_RENDER_TEST_PAUSE_AFTER_FIRST_BLOCK
// set in the environment, a render stops once it has written its first block,
// says so on stderr and waits there for a signal (SIGINT, SIGTERM, SIGHUP end
// the program through InterruptCleanup). The tests then interrupt a render
// in the middle of its output however fast the machine renders.
void pauseAfterFirstBlockWhenTesting(const std::string& input) {
    static const bool enabled = std::getenv("VEXOBIT_RENDER_TEST_PAUSE_AFTER_FIRST_BLOCK") != nullptr;
    if (!enabled) return;
    printNote("paused after the first block of " + input + ", waiting for a signal");
    for (;;) ::pause();
}

// The progress bar names a file from its start until its render ends,
// however it ends.
class NamedOnBar {
public:
    NamedOnBar(ProgressBar& bar, std::string file) : bar(bar), file(std::move(file)) { bar.started(this->file); }
    ~NamedOnBar() { bar.finished(file); }
    NamedOnBar(const NamedOnBar&) = delete;
    NamedOnBar& operator=(const NamedOnBar&) = delete;

private:
    ProgressBar& bar;
    std::string file;
};

}  // namespace

int planOutputFormat(const RenderJob& job, const RenderSettings& settings) {
    AudioReader reader(job.input);
    return chooseFormat(reader, job, settings);
}

RenderOutcome renderFile(PluginModule& module, const RenderJob& job, const RenderSettings& settings,
                         ProgressBar& progress) {
    RenderOutcome outcome;
    std::error_code error;
    if (outputKind(job.output) == OutputKind::File && std::filesystem::exists(job.output, error)) {
        if (settings.keepExisting) {
            if (!settings.quiet) printNote(job.output.string() + " exists; skipped (--no-clobber)");
            outcome.skipped = true;
            return outcome;
        }
        if (!settings.replace) throw fileError(job.output.string() + " already exists; give --force to replace it");
    }

    AudioReader reader(job.input);
    const SF_INFO& info = reader.info();
    const auto channels = static_cast<std::size_t>(info.channels);
    const auto blockFrames = static_cast<std::size_t>(settings.blockSize);

    HostContext context;
    context.sampleRate = static_cast<float>(info.samplerate);
    context.blockSize = settings.blockSize;
    std::vector<std::unique_ptr<PluginInstance>> instances;
    for (std::size_t c = 0; c < channels; ++c) {
        try {
            instances.push_back(std::make_unique<PluginInstance>(module, context));
        } catch (const Failure& failure) {
            // Every file shares the module; here it is only this file's loss.
            throw fileError(reader.name() + ": " + failure.what());
        }
        for (const auto& setting : job.parameters) instances.back()->setParameter(setting.index, setting.value);
    }

    SF_INFO format = info;
    format.format = chooseFormat(reader, job, settings);
    const bool becameRf64 = (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 &&
                            (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64;
    if (becameRf64 && !settings.quiet)
        printNote(outputName(job.output) + (reader.framesEstimated()
                                                ? " may pass 4 GiB (the input's length is only estimated): "
                                                : " passes 4 GiB: ") +
                  "written as RF64, the WAV that can");
    // Dither only where bits are lost: the input file's samples, not the
    // plug-in's float output, are the measure, so 16 in, 16 out stays exact.
    SampleEncoding encoding;
    const int outputBits = pcmBits(format.format);
    encoding.dither = settings.dither && outputBits > 0 && outputBits < inputBits(info.format);
    AudioWriter writer(job.output, format, settings.replace, encoding, reader.metadata());
    const NamedOnBar named(progress, reader.name());

    for (auto& instance : instances) instance->resume();
    std::vector<float> in(blockFrames * channels);
    std::vector<float> out(blockFrames * channels);
    std::int64_t total = 0;
    while (const std::int64_t got = reader.read(in.data(), static_cast<std::int64_t>(blockFrames))) {
        const auto frames = static_cast<std::size_t>(got);
        for (std::size_t c = 0; c < channels; ++c) {
            PluginInstance& instance = *instances[c];
            const std::span<float> channelIn = instance.input();
            for (std::size_t f = 0; f < frames; ++f) channelIn[f] = in[f * channels + c];
            const std::span<const float> channelOut = instance.process(static_cast<VstInt32>(frames));
            for (std::size_t f = 0; f < frames; ++f) out[f * channels + c] = channelOut[f];
        }
        writer.write(out.data(), got);
        if (total == 0) pauseAfterFirstBlockWhenTesting(reader.name());
        total += got;
        progress.advance(got);
    }
    for (auto& instance : instances) instance->suspend();
    instances.clear();
    writer.commit();

    outcome.rendered = true;
    outcome.audioSeconds = static_cast<double>(total) / info.samplerate;
    if (reader.promisedFrames() > 0 && total < reader.promisedFrames()) {
        outcome.incomplete = true;
        // An Ogg stream cut short has no last page, and so no length.
        const std::string promise = reader.promisedFrames() == SF_COUNT_MAX
                                        ? std::to_string(total) + " frames, and no end where its length is kept; "
                                        : std::to_string(total) + " of the " + std::to_string(reader.promisedFrames()) +
                                              " frames its header promises; ";
        printError(reader.name() + " ended early: " + promise + outputName(job.output) + " holds what was there");
    }
    if (!settings.quiet) {
        if (writer.clipped() > 0)
            printNote(outputName(job.output) + ": clipped " + std::to_string(writer.clipped()) + " samples");
        if (!writer.lostMetadata().empty())
            noteOnce(formatName(format.format) + " cannot hold the " + joined(writer.lostMetadata()),
                     " of " + reader.name() + "; left out");
    }
    return outcome;
}

std::vector<RenderOutcome> renderAll(PluginModule& module, const std::vector<RenderJob>& jobs,
                                     const RenderSettings& settings, ProgressBar& progress) {
    std::vector<RenderOutcome> outcomes(jobs.size());
    if (jobs.empty()) return outcomes;
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            try {
                outcomes[i] = renderFile(module, jobs[i], settings, progress);
            } catch (const Failure& failure) {
                printError(failure.what());
            } catch (const std::exception& failure) {
                printError("rendering " + jobs[i].input.string() + " failed (" + failure.what() + ")");
            }
        }
    };
    const std::size_t threads = std::clamp<std::size_t>(settings.jobs, 1, jobs.size());
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& thread : pool) thread.join();
    return outcomes;
}

std::int64_t countFrames(const std::vector<RenderJob>& jobs) {
    std::int64_t frames = 0;
    for (const auto& job : jobs) {
        try {
            const AudioReader reader(job.input);
            // SF_COUNT_MAX: a length libsndfile could not find.
            if (reader.frames() > 0 && reader.frames() != SF_COUNT_MAX) frames += reader.frames();
        } catch (const Failure&) {
            // Reported when its turn comes.
        }
    }
    return frames;
}

}  // namespace render
