/*
 * Reads .dmc bytes and renders them to audio. readDmc takes the bytes from standard input or an
 * opened file, capped a little past kMaxDmcInputBytes. It rejects empty or oversized input and
 * input that starts like a known audio container, and notes a length no NES sample has. playDmc
 * first settles the fate of an existing output file, then plays the bytes through a dpcm::Player.
 * It writes the blocks through an AudioWriter in the format playbackFormat picks, commits, and
 * reports clipping.
 */
#include "tools/render/dmc_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "effect/core/dpcm_playback.h"
#include "tools/render/audio_file.h"
#include "tools/render/console.h"
#include "tools/render/failure.h"
#include "tools/render/quantizer.h"

namespace render {

namespace fs = std::filesystem;
namespace dpcm = vexobit::dpcm;

namespace {

// Frames rendered per call to the player and written per call to the writer.
constexpr std::int32_t kBlockFrames = 4096;

// The system's text for an errno value, used in the file errors.
std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Audio containers by the bytes they start with: a sound file renamed .dmc
// would otherwise play as minutes of noise.
struct Signature {
    std::string_view bytes;
    const char* kind;
};
// Each signature is compared over its own length against the file's first bytes, so the 3-byte
// "ID3" works alongside the 4-byte ones.
constexpr std::array<Signature, 9> kAudioSignatures = {{
    {"RIFF", "WAV"}, {"RIFX", "WAV"}, {"RF64", "RF64"}, {"BW64", "WAV"}, {"FORM", "AIFF"},
    {"fLaC", "FLAC"}, {"OggS", "Ogg"}, {"ID3", "MP3"}, {".snd", "AU"},
}};

// Reads all of `descriptor`, up to one byte more than the limit.
std::vector<std::uint8_t> readAll(int descriptor, const std::string& name) {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 1 << 16> buffer{};
    // Reading stops at the end of the input or once more than kMaxDmcInputBytes have arrived.
    // readDmc can then reject an oversized input without reading all of it.
    while (bytes.size() <= kMaxDmcInputBytes) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        // A read cut short by a signal is simply retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw fileError("reading " + name + " failed (" + errnoText(errno) + ")");
        if (got == 0) break;
        // Only the `got` bytes this read delivered are appended.
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> readDmc(const fs::path& input, bool quiet) {
    const bool standardInput = input == kStandardStream;
    const std::string name = standardInput ? std::string("standard input") : input.string();
    std::vector<std::uint8_t> bytes;
    if (standardInput) {
        bytes = readAll(STDIN_FILENO, name);
    } else {
        std::error_code error;
        const fs::file_status status = fs::status(input, error);
        // When the status cannot be read (the error code is set), the file counts as missing.
        if (!fs::exists(status)) throw fileError(name + " does not exist; check the file name");
        if (fs::is_directory(status)) throw fileError(name + " is a folder; give the .dmc files inside it");
        // O_CLOEXEC keeps the descriptor out of any program this process starts.
        const int descriptor = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            throw fileError("cannot read " + name + " (" + errnoText(errno) + "); check its permissions");
        // The descriptor is closed on a failed read as well, then the error goes on.
        try {
            bytes = readAll(descriptor, name);
        } catch (...) {
            ::close(descriptor);
            throw;
        }
        ::close(descriptor);
    }

    if (bytes.empty()) throw fileError(name + " is empty; a DPCM sample has at least 1 byte");
    // A size past the limit can only come from readAll stopping early, so the file is larger
    // still.
    if (bytes.size() > kMaxDmcInputBytes)
        throw fileError(name + " is larger than 1 MiB, which is no DPCM sample (one holds at most " +
                        std::to_string(dpcm::kMaxSampleBytes) + " bytes); give a .dmc file");
    for (const auto& signature : kAudioSignatures) {
        if (bytes.size() >= signature.bytes.size() &&
            std::memcmp(bytes.data(), signature.bytes.data(), signature.bytes.size()) == 0)
            throw fileError(name + " starts like a " + signature.kind +
                            " file, not DPCM data; give it its own extension to render it as audio");
    }
    const auto count = static_cast<std::int64_t>(bytes.size());
    // Every sample on the NES is 16 n + 1 bytes. 33 bytes gives (33 − 1) % 16 = 0 and no note,
    // while 34 bytes is noted.
    if (!quiet && (count > dpcm::kMaxSampleBytes || (count - 1) % 16 != 0))
        printNote(name + " is " + std::to_string(count) + " bytes; one sample on the NES is 16 n + 1 bytes, at most " +
                  std::to_string(dpcm::kMaxSampleBytes) + "; all " + std::to_string(count) + " are played");
    return bytes;
}

int playbackFormat(const fs::path& output, const std::string& type, const SampleRequest& samples, int sampleRate) {
    SF_INFO played{};
    played.samplerate = sampleRate;
    played.channels = 1;
    played.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The type to use comes from -t when given, else from the output's name. Standard output has
    // no name, so it passes an empty type and outputFormat keeps the float WAV.
    const std::string named = !type.empty() ? type : output == kStandardStream ? std::string() : typeOfName(output);
    return outputFormat(played, named, samples);
}

RenderOutcome playDmc(const RenderJob& job, const ChannelSettings& channel, const DmcPlayback& playback,
                      const RenderSettings& settings) {
    RenderOutcome outcome;
    std::error_code error;
    // Only a regular-file output is checked for an existing file; streams are written into.
    if (outputKind(job.output) == OutputKind::File && fs::exists(job.output, error)) {
        // With --no-clobber an existing output is skipped: the outcome says skipped, and nothing
        // is read or rendered.
        if (settings.keepExisting) {
            if (!settings.quiet) printNote(job.output.string() + " exists; skipped (--no-clobber)");
            outcome.skipped = true;
            return outcome;
        }
        if (!settings.replace) throw fileError(job.output.string() + " already exists; give --force to replace it");
    }
    // The input is read only after the output checks, so a refused output never reads the .dmc.
    dpcm::Player player(readDmc(job.input, settings.quiet), playback.startLevel, channel.rateSetting,
                        channel.outputGain, static_cast<float>(playback.sampleRate));

    SF_INFO format{};
    format.samplerate = playback.sampleRate;
    format.channels = 1;
    format.format = playbackFormat(job.output, settings.type, settings.samples, playback.sampleRate);
    SampleEncoding encoding;
    const int outputBits = pcmBits(format.format);
    // Dithers only when the output is PCM (pcmBits above 0) with fewer bits than the float samples
    // the player makes.
    encoding.dither = settings.dither && outputBits > 0 && outputBits < inputBits(SF_FORMAT_FLOAT);
    AudioWriter writer(job.output, format, settings.replace, encoding, Metadata{});
    std::vector<float> block(kBlockFrames);
    std::int64_t total = 0;
    // render answers 0 once the player has played all its bytes.
    while (const std::int32_t got = player.render(block.data(), kBlockFrames)) {
        writer.write(block.data(), got);
        total += got;
    }
    // The result is committed only after every block is written.
    writer.commit();
    outcome.rendered = true;
    // For example, 88200 frames at 44100 Hz are 2.0 s.
    outcome.audioSeconds = static_cast<double>(total) / playback.sampleRate;
    if (!settings.quiet && writer.clipped() > 0)
        printNote((job.output == kStandardStream ? std::string("standard output") : job.output.string()) +
                  ": clipped " + std::to_string(writer.clipped()) + " samples");
    return outcome;
}

}  // namespace render
