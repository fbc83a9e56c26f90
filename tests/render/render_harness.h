// Helpers for tests that run vexobit-render as a user does: running the
// program, writing and reading sound files, and driving a module directly
// to get the output a host should produce.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "framework/vst_abi.h"
#include "tests/support/module_library.h"

namespace render_test {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs vexobit-render with `args` in `folder` and waits for it. A nonzero
// fileSizeLimit caps every file the program writes at that many bytes, so
// writing beyond fails as on a full disk. A script, when given, is run with
// sh instead (see runShell).
ToolRun runTool(const std::vector<std::string>& args, const fs::path& folder, long fileSizeLimit = 0,
                const std::string& script = {});

// Runs vexobit-render as runTool does, but with stderr on a terminal (a
// pseudo-terminal passing bytes through unchanged): err is what it showed.
// A terminal `columns` wide says so; with 0 it tells no size.
ToolRun runToolOnTerminal(const std::vector<std::string>& args, const fs::path& folder, int columns = 0);

// A vexobit-render started in the background, its stdout discarded and its
// stderr readable through a pipe.
struct StartedTool {
    int process = -1;
    int err = -1;  // the pipe's reading end
};

// Starts vexobit-render with `args` in `folder`, with the NAME=VALUE
// settings of `environment` added to the test's own, without waiting.
StartedTool startTool(const std::vector<std::string>& args, const fs::path& folder,
                      const std::vector<std::string>& environment = {});
// Reads the program's stderr up to the end of a line containing `text`;
// answers whether one came before stderr closed. Everything read is added
// to `seen`. Lines already complete in `seen` are not looked at again; one
// that a read cut short is.
bool waitForLine(const StartedTool& tool, const std::string& text, std::string& seen);
// Closes the stderr pipe and waits for the program: its exit code, -1 when a
// signal ended it.
int waitTool(StartedTool& tool);

// Runs `script` with sh in `folder`, the program's path in $TOOL.
ToolRun runShell(const std::string& script, const fs::path& folder);

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return folder; }
    fs::path operator/(const std::string& name) const { return folder / name; }

private:
    fs::path folder;
};

// The names of the entries of a folder, sorted, hidden ones included.
std::vector<std::string> listing(const fs::path& folder);

struct Sound {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
    std::vector<float> channel(int c) const;
};

void writeSound(const fs::path& file, const std::vector<float>& interleaved, int channels, int sampleRate,
                int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT);
Sound readSound(const fs::path& file);
// Interleaves equally long channels.
std::vector<float> interleave(const std::vector<std::vector<float>>& channels);

// A sampler instrument at middle C, full key and velocity range, with one
// forward loop over frames start..end; and a cue point at a frame of the
// data chunk. What a sample library's WAV carries.
SF_INSTRUMENT forwardLoopInstrument(std::uint32_t start, std::uint32_t end);
SF_CUE_POINT dataCuePoint(std::int32_t id, std::uint32_t frame);

// A deterministic test signal: a rising sweep plus a little noise, from
// `seed`, within -0.9..0.9.
std::vector<float> testSignal(std::size_t frames, unsigned seed);

// Whether two buffers hold the same float bit patterns.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b);

std::string readText(const fs::path& file);

// The pieces of `text` between occurrences of `separator`, in order (one
// piece more than there are separators).
std::vector<std::string> split(const std::string& text, const std::string& separator);

// The lines of stderr that are the program's errors and notes
// ("vexobit-render: ..."), as against its status lines.
long errorLines(const std::string& err);

// A module loaded directly, as a reference for the program's output.
class DirectModule {
public:
    explicit DirectModule(const std::string& path);
    DirectModule(const DirectModule&) = delete;
    DirectModule& operator=(const DirectModule&) = delete;

    // Output 0 of one fresh instance fed `mono` in blocks of blockSize frames,
    // the second input silent, after setting the given parameters.
    std::vector<float> render(const std::vector<float>& mono, float sampleRate, int blockSize,
                              const std::vector<std::pair<int, float>>& parameters = {});

private:
    vexobit::test::ModuleLibrary library;
    VstPluginMainProc entry = nullptr;
};

}  // namespace render_test
