/*
 * Shared helpers for the render tests: they run the vexobit-render program as a child process
 * inside a given folder and collect its exit code and output, write and read sound files through
 * libsndfile, build repeatable test signals, and drive a plug-in module directly with no program
 * in between. runTool captures stdout and stderr in files in a private temporary folder, and
 * runToolOnTerminal gives stderr a pseudo-terminal of a chosen width. startTool leaves the program
 * running with stderr on a pipe; waitForLine reads that pipe, and waitTool must follow to close
 * the pipe and reap the child. Each TempFolder owns its folder and deletes it, with its contents,
 * when destroyed.
 */
#include "tests/render/render_harness.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace render_test {

namespace {

// execv's argument list: pointers into `args`, then a null pointer.
std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> pointers;
    for (auto& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return pointers;
}

fs::path makeTempFolder() {
    // mkdtemp fills in the trailing XXXXXX in place and creates the folder for the owner only; the
    // filled-in pattern becomes the returned path.
    std::string pattern = (fs::temp_directory_path() / "vexobit-render-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

VstIntPtr VSTCALLBACK versionOnlyHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // Host callback for DirectModule: it answers audioMasterVersion with 2400 and every other
    // opcode with 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

TempFolder::TempFolder() : folder(makeTempFolder()) {}

TempFolder::~TempFolder() {
    std::error_code error;
    // Owner permissions are added back first so remove_all can also empty a folder whose
    // permissions were reduced; errors land in `error` and are ignored, so the destructor does not
    // throw.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(folder, error);
}

ToolRun runTool(const std::vector<std::string>& args, const fs::path& folder, long fileSizeLimit,
                const std::string& script) {
    const TempFolder capture;
    const fs::path outFile = capture / "stdout";
    const fs::path errFile = capture / "stderr";
    std::vector<std::string> argv = {VEXOBIT_RENDER_PATH};
    // With a script, /bin/sh -c runs it, and the entries of `args` that follow become $0, $1 and
    // so on.
    if (!script.empty()) argv = {"/bin/sh", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers = argvOf(argv);

    const pid_t child = fork();
    // Any failure to open the capture files, enter `folder` or exec ends the child with status
    // 127, which the tests see as the exit code.
    if (child == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (fileSizeLimit > 0) {
            // Writes past the limit then fail with EFBIG instead of a signal.
            signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are both set, and only in the child, so the test process keeps
            // writing freely.
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    ToolRun run;
    int status = 0;
    // exitCode is left as ToolRun holds it when the child died from a signal or waitpid failed;
    // the output files are read only after the child is reaped, so they are complete.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = readText(outFile);
    run.err = readText(errFile);
    return run;
}

ToolRun runToolOnTerminal(const std::vector<std::string>& args, const fs::path& folder, int columns) {
    const TempFolder capture;
    const fs::path outFile = capture / "stdout";
    std::vector<std::string> argv = {VEXOBIT_RENDER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers = argvOf(argv);
    int terminal = -1;
    int screen = -1;
    termios raw{};
    // Raw mode keeps the terminal from echoing or turning "\n" into "\r\n", so run.err holds
    // exactly the bytes the program wrote.
    cfmakeraw(&raw);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    // A positive width gets 24 rows; a width of 0 reports both sizes as zero.
    size.ws_row = columns > 0 ? 24 : 0;
    if (openpty(&terminal, &screen, nullptr, &raw, &size) != 0) throw std::runtime_error("openpty failed");

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(screen, STDERR_FILENO);
        // After the dup only stderr refers to the terminal, so the read loop ends when the program
        // exits.
        close(terminal);
        close(screen);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    // The parent's copy of this end would otherwise keep the terminal open and the read loop would
    // never finish.
    close(screen);
    ToolRun run;
    // The terminal's other end reports an error once the program and every
    // copy of its descriptor are gone.
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) != 0;) {
        if (got > 0) run.err.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR) break;
    }
    close(terminal);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = readText(outFile);
    return run;
}

StartedTool startTool(const std::vector<std::string>& args, const fs::path& folder,
                      const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {VEXOBIT_RENDER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers = argvOf(argv);
    std::vector<std::string> settings;
    // The extra settings are appended after the inherited environment, so the child gets both.
    for (char** setting = environ; *setting; ++setting) settings.emplace_back(*setting);
    settings.insert(settings.end(), environment.begin(), environment.end());
    std::vector<char*> environmentPointers = argvOf(settings);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(null, STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execve(pointers[0], pointers.data(), environmentPointers.data());
        _exit(127);
    }
    // The write end is closed here so that reads see end of file once the child exits; the caller
    // owns the read end until waitTool.
    close(pipeEnds[1]);
    return {child, pipeEnds[0]};
}

bool waitForLine(const StartedTool& tool, const std::string& text, std::string& seen) {
    // A read may have ended inside a line: that line is looked at whole once
    // it is complete.
    const std::size_t lastEnd = seen.rfind('\n');
    // Complete lines already in `seen` were checked by earlier calls and are skipped. For example,
    // with seen "abc\nde", scanning starts at 4, and a later read of "f paused\n" makes "def
    // paused" be checked whole.
    std::size_t lineStart = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    char buffer[256];
    // Blocks until a matching complete line arrives; bytes read after it stay in `seen` for the
    // next call. End of file or a read error other than EINTR returns false.
    for (ssize_t got; (got = read(tool.err, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = seen.find('\n', lineStart)) != std::string::npos; lineStart = end + 1)
            if (seen.substr(lineStart, end - lineStart).find(text) != std::string::npos) return true;
    }
    return false;
}

int waitTool(StartedTool& tool) {
    // Closing the pipe first means a child still writing to stderr cannot block forever on a pipe
    // nobody reads.
    close(tool.err);
    tool.err = -1;
    int status = 0;
    // -1 stands for a child that ended by a signal or a failed waitpid.
    if (waitpid(tool.process, &status, 0) != tool.process || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

ToolRun runShell(const std::string& script, const fs::path& folder) {
    // TOOL is set in the test process itself, so the child inherits it and the script can call the
    // program as $TOOL; the setting stays for later tests.
    setenv("TOOL", VEXOBIT_RENDER_PATH, 1);
    return runTool({}, folder, 0, script);
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not depend on the directory's order; only top-level names are
    // listed.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<float> Sound::channel(int c) const {
    std::vector<float> out;
    // Samples are interleaved: with 2 channels, channel 1 takes indices 1, 3, 5 and so on.
    for (std::size_t i = static_cast<std::size_t>(c); i < samples.size(); i += static_cast<std::size_t>(info.channels))
        out.push_back(samples[i]);
    return out;
}

void writeSound(const fs::path& file, const std::vector<float>& interleaved, int channels, int sampleRate,
                int format) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!sound) throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    // The frame count is the sample count divided by channels, so 1000 samples in 2 channels make
    // 500 frames.
    sf_writef_float(sound, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(sound);
}

Sound readSound(const fs::path& file) {
    Sound sound;
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &sound.info);
    if (!in) throw std::runtime_error("cannot read " + file.string() + ": " + sf_strerror(nullptr));
    // Room for every frame of every channel, as sf_open reported them.
    sound.samples.resize(static_cast<std::size_t>(sound.info.frames * sound.info.channels));
    sf_readf_float(in, sound.samples.data(), sound.info.frames);
    sf_close(in);
    return sound;
}

std::vector<float> interleave(const std::vector<std::vector<float>>& channels) {
    std::vector<float> out;
    // Needs at least one channel; the first channel's length sets the frame count, so every other
    // channel must be at least as long.
    for (std::size_t f = 0; f < channels[0].size(); ++f)
        for (const auto& channel : channels) out.push_back(channel[f]);
    return out;
}

std::vector<float> testSignal(std::size_t frames, unsigned seed) {
    std::vector<float> out(frames);
    // The same seed always gives the same samples: a linear congruential generator supplies the
    // noise, on a chirp whose speed grows by 1 plus seed % 3.
    std::uint32_t noise = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < frames; ++i) {
        // Time is counted at 48000 frames per second whatever rate the file is later written at.
        const double t = static_cast<double>(i) / 48000.0;
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits, from 0 to 2^24 - 1, are divided by 2^23 and shifted down by 1, giving
        // noise in [-1, 1); with amplitudes 0.7 and 0.2, every sample stays within 0.9.
        const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 23) - 1.0;
        out[i] = static_cast<float>(0.7 * std::sin(2.0 * std::numbers::pi * (100.0 + 2000.0 * t) * t * (1 + seed % 3)) +
                                    0.2 * white);
    }
    return out;
}

SF_INSTRUMENT forwardLoopInstrument(std::uint32_t start, std::uint32_t end) {
    // Base note 60 with full key and velocity ranges, holding one forward loop from `start` to
    // `end` whose own repeat count is 0.
    SF_INSTRUMENT instrument{};
    instrument.basenote = 60;
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0] = {SF_LOOP_FORWARD, start, end, 0};
    return instrument;
}

SF_CUE_POINT dataCuePoint(std::int32_t id, std::uint32_t frame) {
    // Marks `frame` as a sample offset in the data chunk, with position, chunk start and block
    // start all 0 and an empty name.
    return {id, 0, 0x61746164 /* "data" */, 0, 0, frame, ""};
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // Compares bit patterns, not values: -0.0 differs from 0.0, and a NaN matches an identical
    // NaN.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    // A file that cannot be opened gives an empty string.
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Always returns at least one piece, and a separator at either end gives an empty piece there:
    // split("a|b|", "|") gives "a", "b", "".
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

long errorLines(const std::string& err) {
    long count = 0;
    std::istringstream lines(err);
    // Only lines that begin with the program's prefix count as error lines.
    for (std::string line; std::getline(lines, line);) count += line.rfind("vexobit-render: ", 0) == 0 ? 1 : 0;
    return count;
}

DirectModule::DirectModule(const std::string& path) : library(path) {
    if (!library.loaded()) throw std::runtime_error(library.error());
    entry = library.function<VstPluginMainProc>("VSTPluginMain");
    if (!entry) throw std::runtime_error("no VSTPluginMain in " + path);
}

std::vector<float> DirectModule::render(const std::vector<float>& mono, float sampleRate, int blockSize,
                                        const std::vector<std::pair<int, float>>& parameters) {
    // Each call makes a fresh instance and runs the usual sequence: open, rate, block size,
    // parameters, mains on, blocks, mains off, close.
    AEffect* e = entry(versionOnlyHost);
    if (!e) throw std::runtime_error("the entry point answered null");
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, sampleRate);
    e->dispatcher(e, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    for (const auto& [index, value] : parameters) e->setParameter(e, index, value);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> in0(static_cast<std::size_t>(blockSize)), in1(in0.size()), out0(in0.size()), out1(in0.size());
    float* inputs[] = {in0.data(), in1.data()};
    float* outputs[] = {out0.data(), out1.data()};
    std::vector<float> result;
    // The last block may be short: 1000 samples in blocks of 256 are processed as 256, 256, 256
    // and 232.
    for (std::size_t start = 0; start < mono.size(); start += in0.size()) {
        const std::size_t frames = std::min(in0.size(), mono.size() - start);
        std::copy_n(mono.begin() + static_cast<std::ptrdiff_t>(start), frames, in0.begin());
        e->processReplacing(e, inputs, outputs, static_cast<VstInt32>(frames));
        // Only the first output is collected, and only as many frames as went in.
        result.insert(result.end(), out0.begin(), out0.begin() + static_cast<std::ptrdiff_t>(frames));
    }
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    return result;
}

}  // namespace render_test
