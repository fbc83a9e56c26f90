// Rendering one audio file through the plug-in, and many files on a pool
// of threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/render/audio_file.h"
#include "tools/render/parameters.h"

namespace render {

class PluginModule;
class ProgressBar;

struct RenderJob {
    std::filesystem::path input;   // "-": standard input
    std::filesystem::path output;  // "-": standard output
    std::vector<ParameterSetting> parameters;
};

struct RenderSettings {
    VstInt32 blockSize = 512;
    bool replace = false;     // --force
    bool keepExisting = false;  // --no-clobber: an existing output is skipped, not an error
    bool dither = true;       // dither when the output has fewer bits than the input
    unsigned jobs = 1;        // files rendered at the same time
    std::string type;         // -t: the output's container; empty: from the output's name
    SampleRequest samples;    // -b, -e
    bool quiet = false;       // notes (clipping, metadata, skipped files) left out
};

struct RenderOutcome {
    bool rendered = false;
    bool skipped = false;     // --no-clobber found the output there
    bool incomplete = false;  // the input ended before its header said: rendered what was there
    double audioSeconds = 0.0;
};

// The output format of `job`: the type -t names, else the output name's
// extension, else the input's. Throws a usage Failure when that container
// cannot hold the input's audio, a file Failure when the input cannot be read.
int planOutputFormat(const RenderJob& job, const RenderSettings& settings);

// Reads the input block by block, gives each channel to its own instance
// (the plug-in's first output is that channel's result) and writes the
// result in the input's channel count, rate and, unless the output's
// extension or -t/-b/-e name another, format. Throws a file Failure; the
// output then does not exist.
RenderOutcome renderFile(PluginModule& module, const RenderJob& job, const RenderSettings& settings,
                         ProgressBar& progress);

// Renders every job, `settings.jobs` at a time; a job that fails is reported
// on stderr and the others go on. outcomes[i] belongs to jobs[i].
std::vector<RenderOutcome> renderAll(PluginModule& module, const std::vector<RenderJob>& jobs,
                                     const RenderSettings& settings, ProgressBar& progress);

// The frames to render in all the jobs' inputs that can be opened.
std::int64_t countFrames(const std::vector<RenderJob>& jobs);

}  // namespace render
