// Audio files through libsndfile: reading any format it knows, and writing a
// result so that nothing appears under the destination's name until it is
// complete, and every write, to the last one, is checked.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/render/metadata.h"
#include "tools/render/quantizer.h"

namespace render {

// "-": standard input as INPUT, standard output as -o.
inline constexpr const char* kStandardStream = "-";

// An input file open for reading as 32-bit float frames; "-" reads standard
// input. An input that is a stream (standard input from a pipe, a named pipe,
// a shell's <(...)) is copied whole to an unnamed temporary file the first
// time it is opened, and every reader of it reads the copy, so every format
// libsndfile reads works. Throws a file Failure when the file is missing,
// unreadable or not audio.
class AudioReader {
public:
    explicit AudioReader(const std::filesystem::path& file);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const SF_INFO& info() const { return fileInfo; }
    const Metadata& metadata() const { return tags; }
    // Reads up to `frames` interleaved frames; answers how many, 0 at the end.
    std::int64_t read(float* interleaved, std::int64_t frames);
    // The frames the file's container promises (see promisedFrames in
    // container_length.h), 0 when it promises none: more than can be read
    // when the file ends early.
    std::int64_t promisedFrames() const { return promised; }
    // libsndfile's count of the frames: what the file holds, SF_COUNT_MAX
    // when it found no length, or an estimate (see framesEstimated).
    std::int64_t frames() const { return fileInfo.frames; }
    bool framesEstimated() const { return estimated; }
    std::string name() const;

private:
    std::filesystem::path file;
    SF_INFO fileInfo{};
    Metadata tags;
    std::int64_t promised = 0;
    bool estimated = false;
    int descriptor = -1;
    SNDFILE* sound = nullptr;
};

// How the samples are stored: float or the output's integers, rounded, with
// or without dither.
struct SampleEncoding {
    bool dither = false;
};

struct WriteTarget;

// A result being written. Nothing appears under the destination's name until
// commit(); a writer destroyed without commit() leaves no file behind.
// An existing FIFO or character device (and "-", standard output) is not
// replaced: the result goes into it, once complete.
class AudioWriter {
public:
    // replace: whether an existing regular file may be replaced.
    AudioWriter(const std::filesystem::path& destination, const SF_INFO& format, bool replace,
                const SampleEncoding& encoding, const Metadata& metadata);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* interleaved, std::int64_t frames);
    // Finishes the file and gives it the destination's name.
    void commit();

    // Samples clipped at full scale in an integer output.
    std::int64_t clipped() const { return quantizer ? quantizer->clipped() : 0; }
    // What the output's container could not hold of the input's metadata;
    // complete after commit().
    const std::vector<std::string>& lostMetadata() const { return carrier.leftOut(); }

private:
    void discard();
    [[noreturn]] void failWriting(const std::string& why);

    std::filesystem::path destination;
    bool replace;
    int channels;
    std::unique_ptr<WriteTarget> target;
    SNDFILE* sound = nullptr;
    std::unique_ptr<Quantizer> quantizer;
    std::vector<std::int32_t> integers;
    MetadataCarrier carrier;
};

// An output name's kind: a regular file (or none yet, or a link to either)
// gets a PendingFile that takes the name when complete; a stream (standard
// output, an existing FIFO or character device) is written into; anything
// else is refused.
enum class OutputKind { File, Stream, Unsupported };
OutputKind outputKind(const std::filesystem::path& destination);

// The sample format asked for with -b and -e; 0 and empty: keep the input's.
struct SampleRequest {
    int bits = 0;
    std::string encoding;  // "signed", "unsigned", "float"
};

// The format for a result of `input` in the container `type` names (an
// extension such as "wav" or "flac"; empty: the input's container). The
// input's container and sample format are kept where the type allows (a
// ".wav" of an RF64, W64 or WAVE_FORMAT_EXTENSIBLE input stays what it is);
// `request` picks another sample format. Throws a usage Failure when the
// container cannot hold the audio's channels, rate or sample format.
int outputFormat(const SF_INFO& input, const std::string& type, const SampleRequest& request);

// The container a WAV result must switch to when `frames` frames would pass
// the 4 GiB that a WAV header can count: RF64; otherwise `format` itself.
// An `estimated` count (an MP3's without a frame count) may be short: it
// switches when twice as many frames would pass. SF_COUNT_MAX, a length
// libsndfile could not find, never switches.
int containerForSize(int format, int channels, std::int64_t frames, bool estimated);

// Whether libsndfile writes a container of that type.
bool isKnownType(const std::string& type);

// Whether two types name the same container ("aif" and "aiff" do).
bool sameContainer(const std::string& a, const std::string& b);

// The type an output name asks for: its extension in lower case, or empty.
std::string typeOfName(const std::filesystem::path& destination);

// "WAV", "FLAC", ... for messages.
std::string formatName(int format);

}  // namespace render
