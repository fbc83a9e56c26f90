// .dmc results: an audio input run through the channel built into this
// program (the plain model of the core, the plug-in's bits), its steps written
// as DPCM samples the NES plays back the same, and the register values a
// program writes to play them.
#pragma once

#include <filesystem>
#include <vector>

#include "effect/core/dpcm_export.h"

namespace render {

// The plug-in's parameters, as -p set them, that a .dmc export or playback
// runs the channel with.
struct ChannelSettings {
    float inputGain = 1.0f;
    float rateSetting = 0.99f;
    float outputGain = 1.0f;
};

struct DmcExportJob {
    std::filesystem::path input;   // "-": standard input
    std::filesystem::path output;  // "-": standard output; with --split the parts' names come from it
};

// An input's samples, ready to write.
struct EncodedInput {
    std::vector<vexobit::dpcm::Sample> samples;
    int rateEntry = 0;
    double inputSeconds = 0.0;
    bool incomplete = false;  // the input ended before its header said
};

// Reads the input, mixed to mono (with a note unless quiet) when it has more
// channels, and runs the channel over it at the input's sample rate. Throws
// a file Failure when the input cannot be read, and a usage Failure when the
// bits do not fit one sample and `split` is off: it says the longest
// duration one sample holds at that rate and the chip's slower rates at
// which this input fits.
EncodedInput encodeForDmc(const DmcExportJob& job, const ChannelSettings& channel, bool split, bool quiet);

// The files `count` samples go to: the output itself, or with `split`
// NAME-1.dmc, NAME-2.dmc, ... beside it.
std::vector<std::filesystem::path> dmcPartNames(const std::filesystem::path& output, std::size_t count, bool split);

// Writes the samples, each file complete before it takes its name; an
// existing file is replaced only with `replace`. Then, unless quiet, says on
// stderr what a program writes to the registers to play each. Throws a file
// Failure; the files of this job it made are then gone.
void writeDmc(const DmcExportJob& job, const EncodedInput& encoded, bool split, bool replace, bool quiet);

}  // namespace render
