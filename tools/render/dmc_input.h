// .dmc inputs: DPCM samples, from a file or standard input, played through
// the channel's output stage (the core's dpcm_playback.h) into audio that is
// written as any other result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/render/dmc_export.h"
#include "tools/render/render_job.h"

namespace render {

// Larger files are no DPCM data: a sample is at most 4081 bytes, and this
// is minutes of them.
constexpr std::size_t kMaxDmcInputBytes = 1 << 20;

// How a .dmc input is played: the output level before its first bit
// (--dmc-start) and the rate of the audio made (-r).
struct DmcPlayback {
    int startLevel = 64;
    int sampleRate = 44100;
};

// The bytes of a .dmc file ("-": standard input). Throws a file Failure when
// it is missing, unreadable, empty, larger than kMaxDmcInputBytes, or an
// audio file by its header (a WAV renamed .dmc). Notes, unless quiet, a
// length no single sample has (16 n + 1 bytes, at most 4081): every byte is
// played all the same.
std::vector<std::uint8_t> readDmc(const std::filesystem::path& input, bool quiet);

// The format of a playback's result: 32-bit float WAV at the playback's
// rate, unless `type` (-t, else the output's extension) or -b/-e ask for
// another. Throws a usage Failure when that container cannot hold it.
int playbackFormat(const std::filesystem::path& output, const std::string& type, const SampleRequest& samples,
                   int sampleRate);

// Plays the input into job.output, mono, at playback.sampleRate, with the
// tick rate and output gain of `channel`. Throws a file Failure; the output
// then does not exist.
RenderOutcome playDmc(const RenderJob& job, const ChannelSettings& channel, const DmcPlayback& playback,
                      const RenderSettings& settings);

}  // namespace render
