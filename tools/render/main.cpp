// vexobit-render: renders audio files through a VST 2.4 effect module, by
// default the Vexobit module built or installed beside this program. It is
// a host like any other: the module is loaded from its file and driven only
// through its entry point and effect record.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/render/audio_file.h"
#include "tools/render/console.h"
#include "tools/render/demo.h"
#include "tools/render/dmc_export.h"
#include "tools/render/dmc_input.h"
#include "tools/render/failure.h"
#include "tools/render/output_plan.h"
#include "tools/render/parameters.h"
#include "tools/render/plugin_host.h"
#include "tools/render/render_job.h"
#include "tools/render/temporary_files.h"

namespace render {

namespace {

namespace fs = std::filesystem;

// Upper bound for --block-size, which parseCount accepts from 1 to this many frames.
constexpr long kMaxBlockSize = 65536;
// Upper bound for --jobs, which parseCount accepts from 1 to this many files.
constexpr long kMaxJobs = 1024;
// The rate the probe instance is started with. The probe is only used to resolve -p names, answer
// --info and --list-params, show the demo's settings and read the channel settings, never to
// render a file.
constexpr float kProbeSampleRate = 44100.0f;

// The description shown at the top of --help.
constexpr const char* kDescription =
    "Renders audio files through the Vexobit plug-in (or any VST 2.4 effect module given with --plugin).\n"
    "Each INPUT's result is written next to it, with -vexobit before the extension, in the same format.\n"
    "INPUT - reads standard input and -o - writes standard output.\n"
    "A .dmc output (or -t dmc) holds the channel's own bits as a DPCM sample the NES plays; a .dmc\n"
    "INPUT is played through the channel into audio, 32-bit float WAV unless told otherwise.\n"
    "With no INPUT, renders a built-in demo phrase at three tick rates into the current folder (or\n"
    "--out-dir): vexobit-demo-dry.wav and three vexobit-demo-*.wav results.";

// The footer shown at the end of --help, after the option list.
constexpr const char* kFooter =
    "Examples:\n"
    "  vexobit-render drums.wav                      writes drums-vexobit.wav\n"
    "  vexobit-render -p \"Sample rate=0\" *.wav --out-dir crushed\n"
    "  vexobit-render voice.flac -o voice-nes.wav    another name, format from the extension\n"
    "  vexobit-render -p 'Sample rate=NTSC $7' -p 'Input gain=-6 dB' drums.wav\n"
    "  sox in.flac -t wav - | vexobit-render - -o - | sox - out.flac\n"
    "  vexobit-render --list-params\n"
    "  vexobit-render -p 'Sample rate=NTSC $F' kick.wav -o kick.dmc   a sample for the NES\n"
    "  vexobit-render -p 'Sample rate=NTSC $F' kick.dmc -o kick-nes.wav   and how it sounds there\n"
    "\n"
    "An existing output is never replaced without --force, and never when it is the input itself.\n"
    "Results take their name only when complete (until then they have none, or a hidden one);\n"
    "--force writes through a symbolic link and keeps a replaced file's permissions; an existing\n"
    "FIFO or character device is written into, never replaced. Ctrl-C leaves nothing.\n"
    "Integer outputs are rounded, with TPDF dither when they have fewer bits than the input file;\n"
    "samples past full scale are clipped and counted. Text tags, loop points, cue markers and their\n"
    "labels, a WAV's broadcast info and iXML and a FLAC's pictures and other blocks go along where the\n"
    "output holds them; a note names what it cannot hold. Messages all go to stderr.\n"    "\n"
    "Exit codes:\n"
    "  0  every file was rendered (or skipped by --no-clobber)\n"
    "  1  one or more files could not be rendered, or an input ended early (reported on stderr);\n"
    "     the others were rendered\n"
    "  2  usage error: the command line is wrong, or a .dmc does not fit one sample without --split;\n"
    "     nothing was rendered\n"
    "  3  the plug-in could not be loaded or started; nothing was rendered\n"
    "  129, 130, 143  stopped by SIGHUP, SIGINT or SIGTERM; temporary files removed";

// Every option as CLI11 parsed it, with numbers kept as text so that parseCount can check them and
// word its own usage errors; blockSize starts as "512" so an absent --block-size passes the same
// check.
struct Options {
    std::vector<std::string> inputs;
    std::string output;
    std::string outDir;
    std::string plugin;
    std::string blockSize = "512";
    std::string jobs;
    std::string type;
    std::string bits;
    std::string encoding;
    std::vector<std::string> params;
    bool listParams = false;
    bool info = false;
    bool force = false;
    bool quiet = false;
    bool noDither = false;
    bool noClobber = false;
    bool progress = false;
    bool split = false;
    std::string dmcStart;
    std::string rate;
};

// .dmc: DPCM samples, written from and played through the channel built in.
constexpr const char* kDmcType = "dmc";

// Judges a file by its name alone; "-" is excluded because standard input or output has no
// extension to go by, so whether it holds a .dmc is settled by -t in run.
bool namedDmc(const fs::path& file) { return file != kStandardStream && typeOfName(file) == kDmcType; }

// What a job does with its files.
enum class JobKind {
    Render,       // audio through the plug-in module
    DmcExport,    // audio in, the channel's bits out
    DmcPlayback,  // DPCM bytes in, played through the channel's output stage
};

// The plug-in parameters that a .dmc export or playback runs the channel
// with: as -p set them on the probe, found by Vexobit's names for them.
ChannelSettings channelSettings(PluginInstance& probe) {
    // findParameter answers a negative index when the plug-in has no parameter of that name, which
    // the next check relies on.
    const VstInt32 inputGain = findParameter(probe, "Input gain");
    const VstInt32 rateSetting = findParameter(probe, "Sample rate");
    const VstInt32 outputGain = findParameter(probe, "Output gain");
    if (inputGain < 0 || rateSetting < 0 || outputGain < 0)
        throw usageError("this plug-in lacks Vexobit's parameters, which .dmc files are made and played with");
    // Read after run has applied every -p setting to the probe, so a .dmc export or playback uses
    // the user's input gain, rate and output gain; the braces fill ChannelSettings in the order it
    // declares its members.
    return {probe.getParameter(inputGain), probe.getParameter(rateSetting), probe.getParameter(outputGain)};
}

// A whole-number option from `low` to `high`.
long parseCount(const std::string& text, const std::string& option, long low, long high, const char* unit) {
    // from_chars takes an optional minus but no plus sign or spaces, and stop != end rejects
    // trailing text. "12x" or "+5" is "not a whole number", "0" for --jobs or
    // "99999999999999999999" is "out of range; give 1 to 1024 files".
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    const std::string range = "give " + std::to_string(low) + " to " + std::to_string(high) + " " + unit;
    if (text.empty() || error == std::errc::invalid_argument || stop != end)
        throw usageError(option + " " + text + " is not a whole number; " + range);
    if (error == std::errc::result_out_of_range || value < low || value > high)
        throw usageError(option + " " + text + " is out of range; " + range);
    return value;
}

// Linux's /proc/self/exe link gives this program's own path; if it cannot be read, the current
// folder is used, so the module search then starts where the program was run from.
fs::path executableFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

// The module beside this program: in its own folder, where the build tree
// puts the module, or where the install puts it.
fs::path defaultModule() {
    // The three places are tried in this order and the first regular file wins.
    const fs::path here = executableFolder();
    const std::vector<fs::path> candidates = {
        here / VEXOBIT_MODULE_FILE_NAME,
        here / VEXOBIT_BUILD_MODULE_DIR / VEXOBIT_MODULE_FILE_NAME,
        here / VEXOBIT_INSTALLED_MODULE_DIR / VEXOBIT_MODULE_FILE_NAME,
    };
    std::string looked;
    for (const auto& candidate : candidates) {
        std::error_code error;
        // The error_code overload never throws: a path that is missing or cannot be examined just
        // counts as absent.
        if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal();
        // Gathers every path tried, comma separated, so the error names all of them.
        looked += (looked.empty() ? "" : ", ") + candidate.lexically_normal().string();
    }
    throw pluginError("no Vexobit module beside vexobit-render (looked for " + looked +
                      "); build or install it, or give one with --plugin PATH");
}

// Reads the 32-bit ID most significant byte first. 'v','x','b','t' are 0x76,0x78,0x62,0x74, so
// 0x76786274 gives "vxbt"; any byte outside printable ASCII 0x20 to 0x7e makes it answer empty and
// the caller shows only the hex.
std::string fourCharText(VstInt32 code) {
    const auto bits = static_cast<std::uint32_t>(code);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(bits >> shift);
        if (c < 0x20 || c > 0x7e) return {};
        text += static_cast<char>(c);
    }
    return text;
}

// Writes to standard output one line per fact, with the key padded to 16 columns.
void printInfo(PluginInstance& plugin, const fs::path& module) {
    const AEffect& record = plugin.record();
    char id[32];
    const std::string chars = fourCharText(record.uniqueID);
    // The hex form is always made; "0x" plus eight digits fits the 32-byte buffer.
    std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(record.uniqueID));
    const auto line = [](const char* key, const std::string& value) {
        std::printf("%-16s%s\n", key, value.c_str());
    };
    line("Name", plugin.effectName());
    line("Vendor", plugin.vendorString());
    line("Product", plugin.productString());
    line("Vendor version", std::to_string(plugin.vendorVersion()));
    line("VST version", std::to_string(plugin.vstVersion()));
    // A printable ID is shown both ways, as 'vxbt' (0x76786274); otherwise only the hex.
    line("Unique ID", chars.empty() ? id : "'" + chars + "' (" + id + ")");
    line("Version", std::to_string(record.version));
    line("Inputs", std::to_string(record.numInputs));
    line("Outputs", std::to_string(record.numOutputs));
    // Vexobit's VST 2.4 module reads its first input only: on a stereo track
    // in a DAW the right channel is replaced by the processed left.
    if (chars == "vxbt") {
        // The continuation lines pass an empty key, so the padding lines them up under the first
        // line's value.
        line("Channels", "mono in: input 1 only, the result on both outputs. Here every channel of a");
        line("", "file gets an instance of its own, so stereo stays stereo; in a DAW, use the");
        line("", "stereo LV2 (or VST3) plug-in to keep stereo.");
    }
    // Counts as the effect record reports them.
    line("Parameters", std::to_string(record.numParams));
    line("Programs", std::to_string(record.numPrograms));
    line("Module", module.string());
}

// Prints a table whose first row is the header, with each column as wide as its widest entry,
// header included.
void printParameters(PluginInstance& plugin) {
    struct Row {
        std::string index, name, value, display, label;
    };
    std::vector<Row> rows = {{"Index", "Name", "Value", "Display", "Label"}};
    for (VstInt32 i = 0; i < plugin.numParams(); ++i) {
        char value[32];
        // The raw 0 to 1 value with six decimals, widened to double for printf.
        std::snprintf(value, sizeof value, "%.6f", static_cast<double>(plugin.getParameter(i)));
        rows.push_back({std::to_string(i), plugin.parameterName(i), value, plugin.parameterDisplay(i),
                        plugin.parameterLabel(i)});
    }
    // Only four widths: the label is the last column and is printed unpadded.
    std::size_t widths[4] = {};
    for (const auto& row : rows) {
        widths[0] = std::max(widths[0], row.index.size());
        widths[1] = std::max(widths[1], row.name.size());
        widths[2] = std::max(widths[2], row.value.size());
        widths[3] = std::max(widths[3], row.display.size());
    }
    for (const auto& row : rows)
        std::printf("%*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]), row.index.c_str(),
                    static_cast<int>(widths[1]), row.name.c_str(), static_cast<int>(widths[2]), row.value.c_str(),
                    static_cast<int>(widths[3]), row.display.c_str(), row.label.c_str());
}

// jobs[i].output names what job i wrote, for the summary.
void printSummary(const std::vector<RenderJob>& jobs, const std::vector<RenderOutcome>& outcomes, double seconds) {
    // Tallies over the outcomes, with audio the total input length in seconds.
    std::size_t rendered = 0;
    std::size_t skipped = 0;
    double audio = 0.0;
    for (const auto& outcome : outcomes) {
        rendered += outcome.rendered ? 1 : 0;
        skipped += outcome.skipped ? 1 : 0;
        audio += outcome.audioSeconds;
    }
    // Nothing is printed when every job was skipped by --no-clobber, which also covers an empty
    // job list.
    if (rendered == 0 && skipped == jobs.size()) return;
    std::string what;
    // One of four wordings. A single job written gives "Wrote drums-vexobit.wav". With skips that
    // account for the rest, 3 rendered and 1 skipped of 4 gives "Rendered 3 files (1 skipped)". 4
    // of 4 gives "Rendered 4 files", and 2 of 4 gives "Rendered 2 of 4 files (2 failed)".
    if (jobs.size() == 1 && rendered == 1)
        what = "Wrote " +
               (jobs[0].output == kStandardStream ? std::string("standard output") : jobs[0].output.string());
    else if (skipped > 0 && rendered + skipped == jobs.size())
        what = "Rendered " + std::to_string(rendered) + (rendered == 1 ? " file (" : " files (") +
               std::to_string(skipped) + " skipped)";
    else if (rendered == jobs.size()) what = "Rendered " + std::to_string(rendered) + " files";
    else
        what = "Rendered " + std::to_string(rendered) + " of " + std::to_string(jobs.size()) + " files (" +
               std::to_string(jobs.size() - rendered) + " failed)";
    // Stays empty unless both times are positive. 30 s of audio in 4 s gives factor 7.5 and ",
    // 7.5x real time"; 120 s in 4 s gives ", 30x real time", with no decimal from 10 up.
    char speed[64] = "";
    if (seconds > 0.0 && audio > 0.0) {
        const double factor = audio / seconds;
        std::snprintf(speed, sizeof speed, ", %.*fx real time", factor < 10.0 ? 1 : 0, factor);
    }
    char line[512];
    // Elapsed time gets three decimals under 0.1 s and two otherwise, so a very short run does not
    // show as 0.00 s.
    std::snprintf(line, sizeof line, "%s: %.1f s of audio in %.*f s%s", what.c_str(), audio, seconds < 0.1 ? 3 : 2,
                  seconds, speed);
    printStatus(line);
}

// The outcomes, one per job in job order, and the wall-clock seconds they took.
struct BatchResult {
    std::vector<RenderOutcome> outcomes;
    double seconds = 0.0;

    // A job that was neither rendered nor skipped, or one rendered from an input that ended early,
    // makes the whole batch exit kExitFileFailed.
    int exitCode() const {
        for (const auto& outcome : outcomes)
            if ((!outcome.rendered && !outcome.skipped) || outcome.incomplete) return kExitFileFailed;
        return kExitOk;
    }
};

// Renders the jobs, with a progress bar unless quiet: at every whole percent
// when asked for, else on a terminal from the first half second on.
BatchResult renderJobs(PluginModule& module, const std::vector<RenderJob>& jobs, const RenderSettings& settings,
                       bool forceProgress) {
    // The check is on stderr because the progress bar and all messages go there, so standard
    // output can carry a result.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    // --quiet wins over --progress. --progress shows every percent even when stderr is not a
    // terminal; otherwise a timed bar appears only on a terminal.
    const ProgressMode mode = settings.quiet  ? ProgressMode::Off
                              : forceProgress ? ProgressMode::EveryPercent
                              : terminal      ? ProgressMode::Timed
                                              : ProgressMode::Off;
    // Frames are counted only when a bar will be drawn, so a run without one does no counting.
    ProgressBar progress(mode, terminal, mode != ProgressMode::Off ? countFrames(jobs) : 0);
    const auto start = std::chrono::steady_clock::now();
    BatchResult result;
    result.outcomes = renderAll(module, jobs, settings, progress);
    // The bar is finished before the clock is read, so the time includes closing it.
    progress.finish();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// Renders the jobs of every kind. Every .dmc export is worked out first, so a
// sample too long (a usage Failure) ends the run before anything is written;
// then the module renders, .dmc inputs are played and exports written.
// `shown[i]` becomes what job i wrote, for the summary.
BatchResult renderAllKinds(PluginModule& module, const std::vector<RenderJob>& jobs,
                           const std::vector<JobKind>& kinds, const RenderSettings& settings,
                           const std::optional<ChannelSettings>& channel, const DmcPlayback& playback, bool split,
                           bool forceProgress, std::vector<RenderJob>& shown) {
    // One clock covers encoding, rendering, playback and writing, for the summary's speed.
    const auto start = std::chrono::steady_clock::now();
    // Starts as a copy of the jobs; only a split .dmc export later changes its output text.
    shown = jobs;
    BatchResult result;
    result.outcomes.resize(jobs.size());

    // Filled only for DmcExport jobs. An export whose encoding failed keeps an empty entry and is
    // passed over at the write stage.
    std::vector<std::optional<EncodedInput>> encoded(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (kinds[i] != JobKind::DmcExport) continue;
        try {
            // *channel is present here: run fills it whenever any export or playback exists.
            encoded[i] = encodeForDmc({jobs[i].input, jobs[i].output}, *channel, split, settings.quiet);
        } catch (const Failure& failure) {
            // A usage Failure, such as a sample too long without --split, ends the whole run
            // before any file is written; any other failure is reported and only that export is
            // dropped.
            if (failure.code() == kExitUsage) throw;
            printError(failure.what());
        }
    }

    // The Render jobs are gathered into a list of their own for renderJobs, and renderedIndex maps
    // result k back to job i.
    std::vector<RenderJob> rendered;
    std::vector<std::size_t> renderedIndex;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (kinds[i] == JobKind::Render) {
            rendered.push_back(jobs[i]);
            renderedIndex.push_back(i);
        }
    if (!rendered.empty()) {
        const BatchResult renders = renderJobs(module, rendered, settings, forceProgress);
        // Copies each render's outcome to its job's place, so outcomes stay in job order.
        for (std::size_t k = 0; k < rendered.size(); ++k) result.outcomes[renderedIndex[k]] = renders.outcomes[k];
    }

    // The second pass, in job order, plays .dmc inputs and writes the encoded exports; Render jobs
    // fall through both tests.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        try {
            // A playback job takes playDmc's outcome, then skips the export steps because its kind
            // is not DmcExport.
            if (kinds[i] == JobKind::DmcPlayback) result.outcomes[i] = playDmc(jobs[i], *channel, playback, settings);
            if (kinds[i] != JobKind::DmcExport || !encoded[i]) continue;
            // The files the encoding goes into. With more than one, the summary shows, for
            // example, "out/kick-1.dmc to kick-3.dmc": the folder is shown only on the first name.
            const std::vector<fs::path> parts = dmcPartNames(jobs[i].output, encoded[i]->samples.size(), split);
            if (parts.size() > 1)
                shown[i].output = parts.front().string() + " to " + parts.back().filename().string();
            std::error_code error;
            // Only parts that would be regular files count as present; exists with an error_code
            // counts an unexaminable path as absent.
            const bool present = std::any_of(parts.begin(), parts.end(), [&](const fs::path& part) {
                return outputKind(part) == OutputKind::File && fs::exists(part, error);
            });
            // With --no-clobber, one existing part skips the whole export, so a split set is never
            // half rewritten.
            if (settings.keepExisting && present) {
                if (!settings.quiet) printNote(shown[i].output.string() + " exists; skipped (--no-clobber)");
                result.outcomes[i].skipped = true;
                continue;
            }
            writeDmc({jobs[i].input, jobs[i].output}, *encoded[i], split, settings.replace, settings.quiet);
            result.outcomes[i].rendered = true;
            // An export from an input that ended early is written but still marked incomplete,
            // which makes the run exit kExitFileFailed.
            result.outcomes[i].incomplete = encoded[i]->incomplete;
            // The input's length, which the summary adds up as audio seconds.
            result.outcomes[i].audioSeconds = encoded[i]->inputSeconds;
        } catch (const Failure& failure) {
            // Same rule as in encoding: a usage Failure stops the run, others only this job.
            if (failure.code() == kExitUsage) throw;
            printError(failure.what());
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// Moves the demo's finished files from `staging` to their names in `outDir`,
// all or none: when one cannot take its name, those already moved go back.
void publishDemo(const fs::path& staging, const std::vector<fs::path>& files, bool replace) {
    // The files already given their final names, kept so they can be moved back if a later one
    // fails.
    std::vector<fs::path> moved;
    for (const auto& file : files) {
        // renameTemporary answers 0 on success or an errno; replace comes from --force.
        const int why = renameTemporary(staging / file.filename(), file, replace);
        if (why == 0) {
            moved.push_back(file);
            continue;
        }
        for (const auto& back : moved) {
            // Registering the staging name again before moving the file back puts it under
            // cleanUp's removal in runDemo. The rename's own result is not checked.
            registerTemporary(staging / back.filename());
            std::rename(back.c_str(), (staging / back.filename()).c_str());
        }
        // EEXIST means a name without --force that was taken, including one that appeared after
        // runDemo's own check.
        if (why == EEXIST)
            throw fileError(file.string() + " already exists; give --force to replace the demo's files, or "
                            "--out-dir DIR to write them elsewhere");
        throw fileError("cannot create " + file.string() + " (" +
                        std::error_code(why, std::generic_category()).message() + ")");
    }
}

// Renders the built-in phrase dry and at each of kDemoRenders' tick rates, and returns kExitOk or
// throws. The tick-rate parameter is found by the name "Sample rate"; a plug-in without that name
// but with at least two parameters uses index 1 instead.
int runDemo(PluginModule& module, PluginInstance& probe, const std::vector<ParameterSetting>& userSettings,
            const RenderSettings& settings, const fs::path& outDir, bool forceProgress) {
    VstInt32 tickRate = findParameter(probe, "Sample rate");
    if (tickRate < 0 && probe.numParams() >= 2) tickRate = 1;
    if (tickRate < 0)
        throw usageError("the demo sets the tick rate (the \"Sample rate\" parameter), which this plug-in lacks; "
                         "give INPUT files to render");

    // files[0] is the dry phrase and files[i + 1] the result of kDemoRenders[i], all named in
    // outDir.
    std::vector<fs::path> files = {outDir / kDemoDryFile};
    for (const auto& render : kDemoRenders) files.push_back(outDir / render.file);
    // The demo's files are a set: it writes all of them or none.
    if (!settings.replace) {
        for (const auto& file : files) {
            std::error_code error;
            if (fs::exists(file, error))
                throw fileError(file.string() + " already exists; give --force to replace the demo's files, or "
                                "--out-dir DIR to write them elsewhere");
        }
    }

    // Every file is made in a hidden folder and takes its name only when all
    // four are complete.
    const fs::path staging = createTemporaryFolder(outDir, "vexobit-demo");
    // Each staging name is registered before anything writes it, so a stop at any point finds it
    // among the temporaries.
    for (const auto& file : files) registerTemporary(staging / file.filename());
    // Removes whatever is still in staging and then the folder. After a successful publish the
    // files have moved out, so only the folder is left to remove.
    const auto cleanUp = [&] {
        for (const auto& file : files) removeTemporary(staging / file.filename());
        removeTemporary(staging);
    };

    std::vector<float> phrase;
    std::vector<RenderJob> jobs;
    std::vector<std::string> descriptions;
    BatchResult result;
    try {
        phrase = demoPhrase();
        // The dry phrase is written as a mono 16-bit PCM WAV at kDemoSampleRate, dithered unless
        // --no-dither.
        SF_INFO format{};
        format.samplerate = kDemoSampleRate;
        format.channels = 1;
        format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        const fs::path dry = staging / kDemoDryFile;
        AudioWriter writer(dry, format, false, SampleEncoding{settings.dither}, Metadata{});
        writer.write(phrase.data(), static_cast<std::int64_t>(phrase.size()));
        // Committed before the renders, which read this file as their input.
        writer.commit();

        for (std::size_t i = 0; i < kDemoRenders.size(); ++i) {
            // Each job reads the dry file in staging and writes its staging name. The demo's tick
            // rate is pushed after the user's -p settings, so it comes later in the list than any
            // -p for the same parameter.
            RenderJob job{dry, staging / files[i + 1].filename(), userSettings};
            job.parameters.push_back({tickRate, kDemoRenders[i].tickRate});
            jobs.push_back(job);
            // The probe is set to each rate only to read how the plug-in shows it, for the
            // messages printed at the end.
            probe.setParameter(tickRate, kDemoRenders[i].tickRate);
            const std::string display = probe.parameterDisplay(tickRate);
            char value[32];
            std::snprintf(value, sizeof value, "%.2f", static_cast<double>(kDemoRenders[i].tickRate));
            const std::string name = probe.parameterName(tickRate);
            // For example, an unnamed parameter 1 with no display text at 0.5 gives "parameter 1 =
            // 0.50"; otherwise the display text and label are used.
            descriptions.push_back((name.empty() ? "parameter " + std::to_string(tickRate) : name) + " = " +
                                   (display.empty() ? value : display + " " + probe.parameterLabel(tickRate)));
        }
        // The staging files are new, so --force and --no-clobber do not apply to them; replacing
        // existing names is decided only when publishing.
        RenderSettings inStaging = settings;
        inStaging.replace = false;
        inStaging.keepExisting = false;
        result = renderJobs(module, jobs, inStaging, forceProgress);
        // One failed or incomplete render fails the whole demo; the catch below then removes the
        // staging files.
        if (result.exitCode() != kExitOk) throw fileError("the demo wrote none of its files");
        publishDemo(staging, files, settings.replace);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    if (!settings.quiet) {
        char line[256];
        // The phrase's length in seconds is its sample count divided by kDemoSampleRate, since it
        // is mono.
        std::snprintf(line, sizeof line, "Wrote %s: the dry phrase, %.1f s", files[0].string().c_str(),
                      static_cast<double>(phrase.size()) / kDemoSampleRate);
        printStatus(line);
        for (std::size_t i = 0; i < jobs.size(); ++i)
            printStatus("Wrote " + files[i + 1].string() + ": " + descriptions[i]);
        printSummary(jobs, result.outcomes, result.seconds);
    }
    return kExitOk;
}

// Parses and checks the whole command line before loading the plug-in, then answers a query, runs
// the demo, or sorts each INPUT into a job kind and renders them; it returns the exit code.
int run(int argc, char** argv) {
    Options options;
    CLI::App app{kDescription, "vexobit-render"};
    app.footer(kFooter);
    // Widens the option column of --help to 28 characters.
    app.get_formatter()->column_width(28);
    app.set_version_flag("--version", std::string("vexobit-render ") + VEXOBIT_RENDER_VERSION);
    app.add_option("INPUT", options.inputs, "Audio files to render (any format libsndfile reads); - is standard input");
    app.add_option("-o,--output", options.output, "Output file for a single INPUT; - is standard output")
        ->type_name("FILE");
    app.add_option("-t,--type", options.type,
                   "The output's container, as an extension: wav, flac, ogg, mp3... (default: from the output's "
                   "name, else the input's)")
        ->type_name("TYPE");
    app.add_option("-b,--bits", options.bits, "Bits per output sample: 8, 16, 24, 32 or 64 (default: the input's)")
        ->type_name("N");
    app.add_option("-e,--encoding", options.encoding,
                   "Output samples signed, unsigned (8-bit) or float (default: the input's)")
        ->type_name("ENCODING");
    app.add_flag("--no-dither", options.noDither,
                 "Round to fewer bits without the TPDF dither added when the output has fewer bits than the input");
    app.add_option("--out-dir", options.outDir, "Write the results into this folder")->type_name("DIR");
    app.add_option("-j,--jobs", options.jobs, "Files rendered at the same time (default: number of cores)")
        ->type_name("N");
    // TakeAll keeps every -p given, and allow_extra_args(false) makes each -p take exactly one
    // NAME=VALUE.
    app.add_option("-p,--param", options.params,
                   "Set a parameter, by the plug-in's name for it (any case) or its index, to a value from 0 to 1 "
                   "or to what the plug-in shows, such as \"-6 dB\", \"NTSC $7\" or \"8363.42 Hz\"; repeatable")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--list-params", options.listParams, "List the plug-in's parameters and exit");
    app.add_flag("--info", options.info, "Show the plug-in's name, vendor, versions, ID and channels and exit");
    app.add_option("--block-size", options.blockSize, "Frames per processing block, 1 to 65536 (default: 512)")
        ->type_name("N");
    app.add_flag("--force", options.force, "Replace existing output files");
    app.add_flag("--no-clobber", options.noClobber, "Skip inputs whose output exists (not an error)");
    app.add_flag("-q,--quiet", options.quiet, "Print errors only");
    app.add_flag("--progress", options.progress,
                 "Show progress at every whole percent, also when stderr is not a terminal (then as plain lines)");
    app.add_flag("--split", options.split,
                 "Write a .dmc too long for one sample as NAME-1.dmc, NAME-2.dmc..., one sample each");
    app.add_option("--dmc-start", options.dmcStart,
                   "The output level, 0 to 127, a .dmc INPUT starts from (default: 64, the middle)")
        ->type_name("N");
    app.add_option("-r,--rate", options.rate, "Sample rate of the audio a .dmc INPUT is played into (default: 44100)")
        ->type_name("HZ");
    app.add_option("--plugin", options.plugin, "The VST 2.4 module to use (default: Vexobit beside this program)")
        ->type_name("PATH");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 signals --help and --version with exit code 0; app.exit prints them and returns
        // that code.
        if (error.get_exit_code() == 0) return app.exit(error);
        // Any other parse error becomes a usage Failure, which main turns into its exit code.
        throw usageError(std::string(error.what()) + "; see vexobit-render --help");
    }

    RenderSettings settings;
    // The value is at most 65536, so the cast to VstInt32 cannot overflow.
    settings.blockSize = static_cast<VstInt32>(
        parseCount(options.blockSize, "--block-size", 1, kMaxBlockSize, "frames"));
    // hardware_concurrency may answer 0, so at least one job runs at a time.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    settings.jobs = options.jobs.empty() ? cores
                                         : static_cast<unsigned>(parseCount(options.jobs, "--jobs", 1, kMaxJobs, "files"));
    settings.replace = options.force;
    settings.keepExisting = options.noClobber;
    settings.dither = !options.noDither;
    settings.quiet = options.quiet;
    settings.type = options.type;
    // -t is lowercased and a leading dot dropped, so "-t .FLAC" becomes "flac".
    std::transform(settings.type.begin(), settings.type.end(), settings.type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!settings.type.empty() && settings.type.front() == '.') settings.type.erase(0, 1);
    if (!options.bits.empty()) {
        settings.samples.bits = static_cast<int>(parseCount(options.bits, "-b", 8, 64, "bits"));
        // Multiples of 8 from 8 to 64 without 40, 48 and 56 leave exactly 8, 16, 24, 32 and 64.
        if (settings.samples.bits % 8 != 0 || settings.samples.bits == 40 || settings.samples.bits == 48 ||
            settings.samples.bits == 56)
            throw usageError("-b " + options.bits + ": give 8, 16, 24, 32 or 64 bits");
    }
    if (!options.encoding.empty()) {
        if (options.encoding != "signed" && options.encoding != "unsigned" && options.encoding != "float")
            throw usageError("-e " + options.encoding + ": give signed, unsigned or float");
        settings.samples.encoding = options.encoding;
    }
    if (options.force && options.noClobber)
        throw usageError("--force replaces existing outputs and --no-clobber keeps them; give only one of them");
    std::vector<ParameterAssignment> assignments;
    // Every -p is parsed before the plug-in is loaded, so a malformed NAME=VALUE is a usage error
    // with no module involved.
    for (const auto& text : options.params) assignments.push_back(parseAssignment(text));
    const bool query = options.info || options.listParams;
    if (query && !options.inputs.empty())
        throw usageError(std::string(options.info ? "--info" : "--list-params") +
                         " only shows the plug-in; drop it, or drop the INPUT files");
    if (!options.output.empty() && options.inputs.size() != 1)
        throw usageError("-o names the result of one INPUT; give exactly one INPUT, or --out-dir for several");
    if (!options.output.empty() && !options.outDir.empty())
        throw usageError("-o and --out-dir both say where the result goes; give only one of them");
    if (!options.outDir.empty()) checkFolder(options.outDir, "output folder");
    // Standard input has no name to derive a result from, so it needs -o.
    if (std::count(options.inputs.begin(), options.inputs.end(), kStandardStream) > 0 && options.output.empty())
        throw usageError("- reads standard input; give -o FILE, or -o - for standard output, to say where its "
                         "result goes");
    // A -t must be a type libsndfile writes or dmc.
    if (!settings.type.empty() && !isKnownType(settings.type) && settings.type != kDmcType)
        throw usageError("-t " + options.type +
                         " is no type libsndfile writes; give wav, flac, ogg, mp3, aiff or another extension, or dmc");

    // Loaded only after every plain command-line check, so those errors never depend on the
    // module.
    PluginModule module(options.plugin.empty() ? defaultModule() : fs::path(options.plugin));
    PluginInstance probe(module, HostContext{kProbeSampleRate, settings.blockSize});
    const std::vector<ParameterSetting> parameters = resolveAssignments(assignments, probe);
    // Applying the resolved settings to the probe makes its display text, --list-params values and
    // channelSettings reflect -p.
    for (const auto& setting : parameters) probe.setParameter(setting.index, setting.value);

    if (query) {
        if (options.info) printInfo(probe, module.path());
        if (options.info && options.listParams) std::printf("\n");
        if (options.listParams) printParameters(probe);
        return kExitOk;
    }
    // The demo uses none of the .dmc options, so with no INPUT they are refused.
    if (options.inputs.empty() && (settings.type == kDmcType || options.split || !options.dmcStart.empty() ||
                                   !options.rate.empty()))
        throw usageError("the .dmc options need INPUT files: audio to write as .dmc, or .dmc files to play");
    if (options.inputs.empty())
        return runDemo(module, probe, parameters, settings, options.outDir.empty() ? "." : options.outDir,
                       options.progress);

    std::vector<fs::path> inputs(options.inputs.begin(), options.inputs.end());
    std::vector<fs::path> outputs;
    // "-o -" gives the single job standard output.
    if (options.output == kStandardStream) {
        outputs.push_back(kStandardStream);
    } else if (!options.output.empty()) {
        const fs::path output = options.output;
        std::error_code error;
        // The error_code overload answers false on failure, so a path that cannot be examined is
        // treated as a file name.
        if (fs::is_directory(output, error))
            throw usageError("-o " + output.string() + " is a folder; give a file name, or use --out-dir");
        // A bare name like "out.wav" has its folder checked as ".".
        checkFolder(output.has_parent_path() ? output.parent_path() : ".", "output folder");
        outputs.push_back(output);
    } else {
        for (const auto& input : inputs) {
            // The default name per input, placed in --out-dir when given.
            fs::path output = resultPath(input, options.outDir);
            // The name says what the file is: -t flac makes drums-vexobit.flac.
            if (!settings.type.empty()) output.replace_extension(settings.type);
            // A .dmc played becomes audio.
            else if (namedDmc(input)) output.replace_extension(".wav");
            outputs.push_back(output);
        }
    }
    // With standard input, -t dmc says that it holds a .dmc sample when the
    // output is named as something else (-o out.wav, or a device); with -o -
    // or -o NAME.dmc it is the output's type, as -t always is.
    const bool typeNamesInput = settings.type == kDmcType && inputs.size() == 1 && inputs[0] == kStandardStream &&
                                outputs[0] != kStandardStream && !namedDmc(outputs[0]);
    // Clearing -t lets the output's own name choose its format, and keeps the job from being taken
    // as a .dmc export.
    if (typeNamesInput) settings.type.clear();
    // Without -t, a file's extension names its container: one that names
    // none would leave the format to chance.
    if (!options.output.empty() && settings.type.empty() && outputKind(outputs[0]) == OutputKind::File) {
        const std::string named = typeOfName(outputs[0]);
        if (!named.empty() && !isKnownType(named) && named != kDmcType)
            throw usageError("-o " + outputs[0].string() + ": ." + named +
                             " is no type libsndfile writes; give a name ending in .wav, .flac, .ogg, .mp3, "
                             ".aiff or another type's extension, or -t TYPE to keep this name");
    }
    // For example, -t flac with -o out.wav is refused. -t wav with -o out.bin is accepted, since
    // .bin names no container, and sameContainer lets two names of one container agree.
    if (!settings.type.empty() && outputs.size() == 1 && outputs[0] != kStandardStream) {
        const std::string named = typeOfName(outputs[0]);
        const bool eitherDmc = named == kDmcType || settings.type == kDmcType;
        const bool same = named == settings.type || (!eitherDmc && sameContainer(named, settings.type));
        if ((isKnownType(named) || named == kDmcType) && !same)
            throw usageError("-t " + settings.type + " and the output name " + outputs[0].string() +
                             " ask for different containers; give only one of them");
    }
    checkOutputs(inputs, outputs);

    std::vector<RenderJob> jobs;
    std::vector<JobKind> kinds;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        jobs.push_back({inputs[i], outputs[i], parameters});
        // A .dmc input makes a playback and a .dmc output an export; both at once is refused,
        // since the data is already DPCM.
        const bool dmcIn = namedDmc(inputs[i]) || typeNamesInput;
        const bool dmcOut = settings.type == kDmcType || namedDmc(outputs[i]);
        if (dmcIn && dmcOut)
            throw usageError(inputs[i].string() + " is DPCM data already; to hear it, give an audio output such as -o " +
                             inputs[i].stem().string() + ".wav");
        kinds.push_back(dmcIn ? JobKind::DmcPlayback : dmcOut ? JobKind::DmcExport : JobKind::Render);
    }
    const auto any = [&](JobKind kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
    const bool exports = any(JobKind::DmcExport);
    const bool playbacks = any(JobKind::DmcPlayback);
    // channelSettings still reads the default module's probe, and the .dmc work itself uses the
    // built-in channel, so another module has no part in it.
    if ((exports || playbacks) && !options.plugin.empty())
        throw usageError(".dmc files are the Vexobit channel's own bits, made and played by the channel built into "
                         "vexobit-render; drop --plugin");
    if (options.split && !exports) throw usageError("--split is for .dmc outputs; give -t dmc or an output named .dmc");
    // Only outputs[0] is checked: --split with a stream arises only from -o, which allows a single
    // INPUT.
    if (options.split && outputKind(outputs[0]) == OutputKind::Stream)
        throw usageError("--split writes several files; give -o NAME.dmc, not a stream");
    if (exports && (!options.bits.empty() || !options.encoding.empty()))
        throw usageError("-b and -e choose audio samples; a .dmc holds DPCM bits, so drop them");
    // The message names -r when it was given, else --dmc-start.
    if ((!options.dmcStart.empty() || !options.rate.empty()) && !playbacks)
        throw usageError(std::string(options.rate.empty() ? "--dmc-start" : "-r") +
                         " is for .dmc inputs, which are played at that rate and level; audio keeps its own rate");
    DmcPlayback playback;
    if (!options.dmcStart.empty())
        playback.startLevel = static_cast<int>(parseCount(options.dmcStart, "--dmc-start", 0, 127, "(64 is the middle)"));
    if (!options.rate.empty())
        playback.sampleRate = static_cast<int>(parseCount(options.rate, "-r", 1000, 768000, "Hz"));
    std::optional<ChannelSettings> channel;
    // Read only when a .dmc job exists; it throws a usage Failure if the plug-in lacks Vexobit's
    // three parameters.
    if (exports || playbacks) channel = channelSettings(probe);

    // An output its container cannot hold is a wrong command line: refused
    // before anything is rendered. Inputs that cannot be read are reported
    // when their turn comes.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const RenderJob& job = jobs[i];
        try {
            // The formats planned here are discarded; the calls only raise a refused output before
            // any rendering.
            if (kinds[i] == JobKind::Render) planOutputFormat(job, settings);
            if (kinds[i] == JobKind::DmcPlayback)
                playbackFormat(job.output, settings.type, settings.samples, playback.sampleRate);
        } catch (const Failure& failure) {
            // Only usage Failures are turned into errors here, prefixed with the output's name;
            // other failures are ignored until that job's turn.
            if (failure.code() == kExitUsage)
                throw usageError((job.output == kStandardStream ? std::string("standard output")
                                                                : job.output.string()) +
                                 ": " + failure.what());
        }
    }
    std::vector<RenderJob> shown;
    const BatchResult result =
        renderAllKinds(module, jobs, kinds, settings, channel, playback, options.split, options.progress, shown);
    // A single file that failed has said all there is in its error line.
    const bool singleFailed = jobs.size() == 1 && !result.outcomes[0].rendered;
    if (!options.quiet && !singleFailed) printSummary(shown, result.outcomes, result.seconds);
    // 0 or kExitFileFailed, from the outcomes.
    return result.exitCode();
}

}  // namespace

}  // namespace render

// The interrupt handler object lives for the whole run. A Failure exits with its own code and any
// other std::exception with kExitFileFailed; anything not derived from std::exception is not
// caught.
int main(int argc, char** argv) {
    const render::InterruptCleanup interrupts;
    try {
        return render::run(argc, argv);
    } catch (const render::Failure& failure) {
        render::printError(failure.what());
        return failure.code();
    } catch (const std::exception& failure) {
        render::printError(std::string("unexpected failure (") + failure.what() + "); please report it");
        return render::kExitFileFailed;
    }
}
