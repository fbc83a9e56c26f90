/*
 * Turns an audio input into DPCM samples and writes them as .dmc files. encodeForDmc reads the
 * input in blocks through feedMono, which mixes each frame to mono and feeds a dpcm::Encoder. If
 * the result does not fit one sample and `split` is off, it throws, after trial encodings at the
 * chip's slower rates have found which ones would fit. writeDmc then takes the names from
 * dmcPartNames. It writes every part before publishing any, and removes the parts already
 * published when a later one fails. Last, unless quiet, it prints each part's register values.
 */
#include "tools/render/dmc_export.h"

#include <cstdio>
#include <memory>
#include <string>

#include "effect/core/rate_table.h"
#include "effect/core/rate_text.h"
#include "tools/render/audio_file.h"
#include "tools/render/console.h"
#include "tools/render/failure.h"
#include "tools/render/finished_file.h"

namespace render {

namespace fs = std::filesystem;
namespace dpcm = vexobit::dpcm;

namespace {

// Frames read per block; the interleaved buffer holds this many frames of every channel, e.g. 8192
// floats for a stereo input.
constexpr std::int64_t kBlockFrames = 4096;

// Feeds the whole input, mixed to mono, to the channel; with
// `stopOnceTooLong`, only until the bits no longer fit one sample. Answers
// the frames read.
std::int64_t feedMono(AudioReader& reader, dpcm::Encoder& encoder, bool stopOnceTooLong) {
    const auto channels = static_cast<std::size_t>(reader.info().channels);
    std::vector<float> interleaved(static_cast<std::size_t>(kBlockFrames) * channels);
    std::vector<float> mono(static_cast<std::size_t>(kBlockFrames));
    std::int64_t total = 0;
    // A read answering 0 frames ends the loop, at the end of the input.
    while (const std::int64_t got = reader.read(interleaved.data(), kBlockFrames)) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i)
            mono[i] = dpcm::monoMean(&interleaved[i * channels], static_cast<int>(channels));
        encoder.process(mono.data(), static_cast<std::int32_t>(got));
        total += got;
        // The check runs after the whole block is fed, so `total` includes the block that made the
        // bits too long. A trial only has to learn whether the input fits, so it stops there and
        // does not read the rest.
        if (stopOnceTooLong && !encoder.fitsOneSample()) break;
    }
    return total;
}

std::string rateName(int entry) { return vexobit::rateText(entry).data(); }

std::string displayName(const fs::path& file) {
    // kStandardStream is the "-" path, shown by its role instead of by the dash.
    return file == kStandardStream ? std::string("standard output") : file.string();
}

std::string seconds(double value) {
    char text[32];
    // Three decimals below 10 s and two from there up: 2.5 prints as "2.500" and 12.25 as "12.25".
    std::snprintf(text, sizeof text, "%.*f", value < 10.0 ? 3 : 2, value);
    return text;
}

// The chip's rates slower than the input's that hold it in one sample.
std::string slowerRatesThatFit(const DmcExportJob& job, const ChannelSettings& channel, int entry) {
    // Rounds the entry down to a multiple of kRatesPerChip, the chip's first and slowest entry, so
    // the trials never cross into the other chip's rates.
    const int chipStart = entry - entry % vexobit::kRatesPerChip;
    std::vector<int> fitting;
    // Walks from the next slower entry downward, so `fitting` is in descending order and its front
    // is the fastest rate that fits.
    for (int slower = entry - 1; slower >= chipStart; --slower) {
        // Each trial opens the input anew, because the first reader has already been read to its
        // end.
        AudioReader reader(job.input);
        dpcm::Encoder trial(channel.inputGain, vexobit::rateSettingOfEntry(slower),
                            static_cast<float>(reader.info().samplerate), 0);
        feedMono(reader, trial, true);
        if (trial.fitsOneSample()) fitting.push_back(slower);
    }
    // Entries below kRatesPerChip belong to PAL, and the rest to NTSC.
    const std::string chip = entry < vexobit::kRatesPerChip ? "PAL" : "NTSC";
    if (fitting.empty()) return "no slower " + chip + " rate holds it";
    // Usually every rate below the fastest that fits does too.
    if (fitting.size() == static_cast<std::size_t>(fitting.front() - chipStart + 1))
        return "it fits at " + rateName(fitting.front()) + " and every slower " + chip + " rate";
    std::string list;
    for (std::size_t i = 0; i < fitting.size(); ++i)
        list += (i == 0 ? "" : i + 1 == fitting.size() ? " and " : ", ") + rateName(fitting[i]);
    return "it fits at " + list;
}

std::string hex(int value, int digits) {
    char text[16];
    // "$" followed by the value in upper-case hex, zero-padded to `digits` places: hex(9, 2) gives
    // "$09".
    std::snprintf(text, sizeof text, "$%0*X", digits, value);
    return text;
}

void tellRegisters(const fs::path& file, const dpcm::Sample& sample, int entry, std::size_t part) {
    const auto bytes = sample.bytes.size();
    printStatus(displayName(file) + ": " + std::to_string(bytes) + " bytes, " +
                seconds(dpcm::secondsOf(8 * static_cast<std::int64_t>(bytes), entry)) + " s at " + rateName(entry) +
                "; the level then holds at " + std::to_string(sample.endLevel));
    printStatus("  $4010 = " + hex(sample.rateIndex, 2) + "   rate " + hex(sample.rateIndex, 1) +
                " (add $40 to loop, $80 for an IRQ at the end)");
    printStatus("  $4011 = " + hex(sample.startLevel, 2) + "   start level " + std::to_string(sample.startLevel) +
                (part == 0 ? std::string()
                           : " (where part " + std::to_string(part) + " ends: no need to write it when this part "
                             "follows that one)"));
    printStatus("  $4012 = (address - $C000) / 64   the bytes go at $C000 or later, on a 64-byte boundary");
    // The byte count is 16 × lengthValue + 1: a lengthValue of 2 means 33 bytes.
    printStatus("  $4013 = " + hex(sample.lengthValue, 2) + "   length 16 x " + std::to_string(sample.lengthValue) +
                " + 1 = " + std::to_string(bytes) + " bytes");
}

}  // namespace

EncodedInput encodeForDmc(const DmcExportJob& job, const ChannelSettings& channel, bool split, bool quiet) {
    AudioReader reader(job.input);
    const SF_INFO& info = reader.info();
    if (info.channels > 1 && !quiet)
        printNote(reader.name() + " has " + std::to_string(info.channels) +
                  " channels; the .dmc holds their mean, as the NES channel is mono");
    dpcm::Encoder encoder(channel.inputGain, channel.rateSetting, static_cast<float>(info.samplerate));
    // Every frame is fed, with no early stop, so bitCount covers the whole input for the byte
    // count in the error.
    const std::int64_t frames = feedMono(reader, encoder, false);

    EncodedInput encoded;
    encoded.rateEntry = encoder.rateEntry();
    encoded.inputSeconds = static_cast<double>(frames) / info.samplerate;
    encoded.incomplete = frames < reader.promisedFrames();
    if (!encoder.fitsOneSample() && !split) {
        // Asks for two split names only to quote the first two in the message.
        const std::vector<fs::path> parts = dmcPartNames(job.output, 2, true);
        throw usageError(reader.name() + ": " + seconds(encoded.inputSeconds) + " s at " +
                         rateName(encoded.rateEntry) + " makes " + std::to_string((encoder.bitCount() + 7) / 8) +
                         " bytes of DPCM data, more than one sample holds (" +
                         std::to_string(dpcm::kMaxSampleBytes) + " bytes, " +
                         seconds(dpcm::secondsOf(dpcm::kMaxSampleBits, encoded.rateEntry)) + " s at this rate); " +
                         slowerRatesThatFit(job, channel, encoded.rateEntry) + ". Or give --split to write " +
                         parts[0].filename().string() + ", " + parts[1].filename().string() +
                         " and so on, one sample each");
    }
    // The samples are taken only after the fit check. With `split` there may be several, one for
    // each part file.
    encoded.samples = encoder.samples();
    // A short input is reported, but it still returns what was read, so the output holds that
    // much.
    if (encoded.incomplete)
        printError(reader.name() + " ended early, after " + std::to_string(frames) + " of the " +
                   std::to_string(reader.promisedFrames()) + " frames its header promises; " +
                   displayName(job.output) + " holds what was there");
    return encoded;
}

std::vector<fs::path> dmcPartNames(const fs::path& output, std::size_t count, bool split) {
    // Without `split` the count is ignored and the output is the only name.
    if (!split) return {output};
    std::vector<fs::path> names;
    for (std::size_t k = 1; k <= count; ++k) {
        fs::path name = output.stem();
        name += "-";
        name += std::to_string(k);
        name += output.extension();
        // With `split`, "out/song.dmc" and a count of 2 give "out/song-1.dmc" and
        // "out/song-2.dmc".
        names.push_back(output.parent_path() / name);
    }
    return names;
}

void writeDmc(const DmcExportJob& job, const EncodedInput& encoded, bool split, bool replace, bool quiet) {
    const std::vector<fs::path> names = dmcPartNames(job.output, encoded.samples.size(), split);
    if (outputKind(job.output) == OutputKind::Stream) {
        // A stream output receives the bytes of the first sample.
        writeToStream(job.output, encoded.samples.front().bytes);
    } else {
        // Every name is checked before any file is made, so a clash on a later part stops the job
        // with nothing written.
        for (const auto& name : names) {
            if (outputKind(name) == OutputKind::Unsupported)
                throw fileError(name.string() +
                                " exists and is neither a file, a FIFO nor a character device; give another output "
                                "name");
            std::error_code error;
            // If the existence check fails with an error, the name counts as free.
            if (!replace && fs::exists(name, error))
                throw fileError(name.string() + " already exists; give --force to replace it");
        }
        // Every part is complete before the first takes its name.
        std::vector<std::unique_ptr<FinishedFile>> files;
        // Each FinishedFile writes its bytes in its constructor. If one throws, the parts made so
        // far are destroyed unpublished and leave nothing.
        for (std::size_t i = 0; i < names.size(); ++i)
            files.push_back(std::make_unique<FinishedFile>(names[i], encoded.samples[i].bytes));
        std::size_t published = 0;
        try {
            // `published` counts the names taken so far. A throw at part k leaves parts 0 to k − 1
            // published.
            for (; published < files.size(); ++published) files[published]->publish(replace);
        } catch (const Failure&) {
            // Parts that took a free name go again; ones that replaced a file cannot bring it back.
            if (!replace)
                for (std::size_t i = 0; i < published; ++i) {
                    std::error_code error;
                    // Errors from removal are ignored, because the first failure is the one
                    // rethrown.
                    fs::remove(names[i], error);
                }
            throw;
        }
    }
    if (quiet) return;
    // `i` is passed as the part index, which tellRegisters uses for its start-level remark.
    for (std::size_t i = 0; i < names.size(); ++i) tellRegisters(names[i], encoded.samples[i], encoded.rateEntry, i);
}

}  // namespace render
