#include "tools/render/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include "tools/render/container_length.h"
#include "tools/render/failure.h"
#include "tools/render/temporary_files.h"

namespace render {

namespace fs = std::filesystem;

// Where libsndfile's bytes go: a file descriptor, and the first error any
// write to it met. libsndfile does not report every failed write (the MP3
// encoder's are lost), so every byte passes through here.
struct WriteTarget {
    int descriptor = -1;
    int error = 0;
    std::unique_ptr<PendingFile> pending;  // a File output's file until it takes its name
    bool stream = false;
};

namespace {

std::string errnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path().string() : std::string("the current folder");
}

std::string displayName(const fs::path& file) {
    return file == kStandardStream ? std::string("standard input") : file.string();
}

// Writes all of `bytes`, or answers the errno that stopped it.
int writeAll(int descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(descriptor, bytes, count);
        if (done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return 0;
}

// Copies from the current offset of `from` to its end into `to`; answers 0 or
// an errno value.
int copyAll(int from, int to) {
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (const int failed = writeAll(to, buffer.data(), static_cast<std::size_t>(got))) return failed;
    }
}

sf_count_t targetLength(void* user) {
    struct stat status {};
    return ::fstat(static_cast<WriteTarget*>(user)->descriptor, &status) == 0 ? status.st_size : 0;
}

sf_count_t targetSeek(sf_count_t offset, int whence, void* user) {
    return ::lseek(static_cast<WriteTarget*>(user)->descriptor, offset, whence);
}

sf_count_t targetRead(void* bytes, sf_count_t count, void* user) {
    const ssize_t got = ::read(static_cast<WriteTarget*>(user)->descriptor, bytes, static_cast<std::size_t>(count));
    return got < 0 ? 0 : got;
}

sf_count_t targetWrite(const void* bytes, sf_count_t count, void* user) {
    auto& target = *static_cast<WriteTarget*>(user);
    if (target.error != 0) return 0;
    target.error = writeAll(target.descriptor, static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return target.error == 0 ? count : 0;
}

sf_count_t targetTell(void* user) { return ::lseek(static_cast<WriteTarget*>(user)->descriptor, 0, SEEK_CUR); }

bool isRegularFile(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

// A copy of everything `from` brings, in an unnamed file; `name` for messages.
int copyOfStream(int from, const std::string& name) {
    const int copy = createUnnamedFile();
    if (const int failed = copyAll(from, copy)) {
        ::close(copy);
        throw fileError("reading " + name + " failed (" + errnoText(failed) + ")");
    }
    return copy;
}

// An input open for reading at explicit offsets, and whether it came
// through a pipe (or another stream) rather than from a file.
struct OpenedInput {
    int descriptor = -1;  // the caller's to close
    bool streamed = false;
};

// Every input is read more than once (its format is planned before the
// render starts, its length counted for the progress bar), but a stream
// gives its bytes only once: standard input that is no file, a named pipe,
// a shell's <(...) are copied whole the first time, and later reads take
// the copy.
OpenedInput openInput(const fs::path& file) {
    static std::mutex mutex;
    static std::map<std::string, int> copies;
    std::lock_guard lock(mutex);
    if (const auto copy = copies.find(file.string()); copy != copies.end()) {
        const int descriptor = ::dup(copy->second);
        if (descriptor < 0) throw fileError("cannot read " + displayName(file) + " (" + errnoText(errno) + ")");
        return {descriptor, true};
    }
    int descriptor = -1;
    if (file == kStandardStream) {
        descriptor = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0) throw fileError("cannot read standard input (" + errnoText(errno) + ")");
    } else {
        std::error_code error;
        const fs::file_status status = fs::status(file, error);
        if (!fs::exists(status)) throw fileError(file.string() + " does not exist; check the file name");
        if (fs::is_directory(status))
            throw fileError(file.string() + " is a folder; give the audio files inside it");
        descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            throw fileError("cannot read " + file.string() + " (" + errnoText(errno) + "); check its permissions");
    }
    if (isRegularFile(descriptor)) return {descriptor, false};
    int copy = -1;
    try {
        copy = copyOfStream(descriptor, displayName(file));
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    ::close(descriptor);
    copies.emplace(file.string(), copy);
    const int reader = ::dup(copy);
    if (reader < 0) throw fileError("cannot read " + displayName(file) + " (" + errnoText(errno) + ")");
    return {reader, true};
}

// Opens the file for reading through a name in /proc/self/fd. libsndfile
// looks for a Mac resource fork of a file it cannot place, as `._NAME` and
// `.AppleDouble/NAME` beside it, or, given only a descriptor, as `._` and
// `.AppleDouble/` in the current folder: an empty `._` left there (by an
// SD2 writer, say) then fails every MP3. In /proc/self/fd no such name can
// exist, so nothing beside the input or in the current folder changes how it
// is read. Without /proc it is opened by its descriptor.
SNDFILE* openSound(int descriptor, SF_INFO& info) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    std::error_code error;
    if (fs::exists(self, error)) return sf_open(self.c_str(), SFM_READ, &info);
    // A duplicate shares its offset with the other readers of the same file.
    ::lseek(descriptor, 0, SEEK_SET);
    return sf_open_fd(descriptor, SFM_READ, &info, SF_FALSE);
}

int bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

struct ExtensionFormat {
    std::string_view extension;
    int major;
    int preferredSubtype;  // 0: keep the input's sample type when possible
};

constexpr std::array<ExtensionFormat, 13> kExtensionFormats = {{
    {"wav", SF_FORMAT_WAV, 0},       {"aif", SF_FORMAT_AIFF, 0},  {"aiff", SF_FORMAT_AIFF, 0},
    {"aifc", SF_FORMAT_AIFF, 0},     {"flac", SF_FORMAT_FLAC, 0}, {"ogg", SF_FORMAT_OGG, 0},
    {"oga", SF_FORMAT_OGG, 0},       {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG, 0},      {"caf", SF_FORMAT_CAF, 0},   {"w64", SF_FORMAT_W64, 0},
    {"rf64", SF_FORMAT_RF64, 0},     {"au", SF_FORMAT_AU, 0},
}};

// The container a type names, from the table above or else from the list
// libsndfile keeps; major 0 when none.
ExtensionFormat formatForType(const std::string& type) {
    for (const auto& known : kExtensionFormats)
        if (known.extension == type) return known;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO major{};
        major.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major) == 0 && major.extension &&
            type == major.extension)
            return {{}, major.format, 0};
    }
    return {{}, 0, 0};
}

bool isWaveFamily(int major) {
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_W64;
}

// Why libsndfile cannot write the container faithfully on this system, or
// null. Sound Designer II keeps its sample rate and sample format in a Mac
// resource fork, which files here do not have: libsndfile writes it as a
// second file, `._NAME`, or `._` in the current folder for a file it knows
// by descriptor only, and the result alone cannot be read.
const char* unwritableBecause(int format) {
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_SD2)
        return "keeps its rate and sample format in a Mac resource fork, which files on this system do not have";
    return nullptr;
}

// A file in memory, to try a format on.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;
};
sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : memoryLength(user);
    if (base + offset < 0) return -1;
    file.position = base + offset;
    return file.position;
}
sf_count_t memoryRead(void* bytes, sf_count_t count, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const sf_count_t left = std::max<sf_count_t>(0, memoryLength(user) - file.position);
    const sf_count_t got = std::min(count, left);
    if (got > 0) std::memcpy(bytes, file.bytes.data() + file.position, static_cast<std::size_t>(got));
    file.position += got;
    return got;
}
sf_count_t memoryWrite(const void* bytes, sf_count_t count, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const auto end = static_cast<std::size_t>(file.position + count);
    if (file.bytes.size() < end) file.bytes.resize(end);
    std::memcpy(file.bytes.data() + file.position, bytes, static_cast<std::size_t>(count));
    file.position += count;
    return count;
}
sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Whether samples written in `format` come back the same: integer and float
// samples are written as AudioWriter writes them, read back and compared
// bit for bit. libsndfile takes some formats and garbles their samples
// (SDS at 16 bits, for one); those are no output. Encoded samples (lossy,
// ADPCM) cannot be compared and pass.
bool samplesSurvive(int format, int channels, int sampleRate) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    const int bits = pcmBits(format);
    const bool floats = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    if (bits == 0 && !floats) return true;
    constexpr sf_count_t kFrames = 64;
    const auto count = static_cast<std::size_t>(kFrames * channels);
    std::vector<std::int32_t> integers(count);
    std::vector<float> reals(count);
    std::uint32_t pattern = 0x9E3779B9u;
    for (std::size_t i = 0; i < count; ++i) {
        pattern = pattern * 1664525u + 1013904223u;
        // Whole steps of the format, across its range, both signs.
        integers[i] = bits > 0 ? static_cast<std::int32_t>(pattern & ~((1u << (32 - bits)) - 1u)) : 0;
        reals[i] = static_cast<float>(static_cast<std::int32_t>(pattern)) / 2147483648.0f;
    }
    MemoryFile memory;
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO written{};
    written.format = format;
    written.channels = channels;
    written.samplerate = sampleRate;
    SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &written, &memory);
    if (!out) return false;
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t put = bits > 0 ? sf_writef_int(out, integers.data(), kFrames)
                                    : sf_writef_float(out, reals.data(), kFrames);
    if (sf_close(out) != 0 || put != kFrames) return false;

    memory.position = 0;
    SF_INFO read{};
    // Headerless files say nothing of themselves.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) read = written;
    SNDFILE* in = sf_open_virtual(&io, SFM_READ, &read, &memory);
    if (!in) return false;
    std::vector<std::int32_t> integersBack(count + static_cast<std::size_t>(channels));
    std::vector<float> realsBack(integersBack.size());
    const sf_count_t got = bits > 0 ? sf_readf_int(in, integersBack.data(), kFrames + 1)
                                    : sf_readf_float(in, realsBack.data(), kFrames + 1);
    sf_close(in);
    if (got != kFrames || read.channels != channels || read.samplerate != sampleRate) return false;
    return bits > 0 ? std::equal(integers.begin(), integers.end(), integersBack.begin())
                    : std::memcmp(reals.data(), realsBack.data(), count * sizeof(float)) == 0;
}

// Whether libsndfile writes this format for the input's channels and rate:
// its format check, then opening a writer, which alone knows the sample
// rates some encoders (Opus, MP3) take, and then whether the samples come
// back as written.
bool fits(int format, const SF_INFO& input) {
    SF_INFO candidate{};
    candidate.format = format;
    candidate.channels = input.channels;
    candidate.samplerate = input.samplerate;
    if (sf_format_check(&candidate) != SF_TRUE) return false;
    if (unwritableBecause(format)) return false;
    // libsndfile's MP3 writer leaks its encoder when it refuses a rate, so
    // the rates it takes (MPEG-1, 2 and 2.5) are checked here first.
    constexpr std::array<int, 9> kMpegRates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG &&
        std::find(kMpegRates.begin(), kMpegRates.end(), input.samplerate) == kMpegRates.end())
        return false;
    MemoryFile memory;
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SNDFILE* trial = sf_open_virtual(&io, SFM_WRITE, &candidate, &memory);
    if (!trial) return false;
    sf_close(trial);
    return samplesSurvive(format, input.channels, input.samplerate);
}

// The sample subtypes -b and -e ask for, in order of preference.
std::vector<int> requestedSubtypes(const SF_INFO& input, const SampleRequest& request) {
    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    const bool inputFloat = inputSubtype == SF_FORMAT_FLOAT || inputSubtype == SF_FORMAT_DOUBLE;
    std::string encoding = request.encoding;
    int bits = request.bits;
    if (encoding.empty()) encoding = (inputFloat && (bits == 32 || bits == 64)) ? "float" : "signed";
    if (encoding == "float") {
        if (bits == 0 || bits == 32) return {SF_FORMAT_FLOAT};
        if (bits == 64) return {SF_FORMAT_DOUBLE};
        throw usageError("float samples are 32 or 64 bits; give -b 32 or -b 64 with -e float");
    }
    if (encoding == "unsigned") {
        // Unsigned samples are 8 bits: taken as the input's width only
        // when that is what the input has.
        if (bits == 8 || (bits == 0 && pcmBits(input.format) == 8)) return {SF_FORMAT_PCM_U8};
        if (bits == 0)
            throw usageError("unsigned samples have 8 bits, fewer than the input's " +
                             (pcmBits(input.format) > 0 ? std::to_string(pcmBits(input.format)) + "-bit"
                              : inputFloat              ? std::string("float")
                                                        : std::string("encoded")) +
                             " samples; give -b 8 as well to write 8 bits, or -e signed");
        throw usageError("unsigned samples are 8 bits only; give -b 8, or -e signed for more bits");
    }
    if (bits == 0) bits = pcmBits(input.format) > 0 ? pcmBits(input.format) : 24;
    switch (bits) {
    case 8:
        // Asked for as signed, 8 bits are signed or nothing; else a container
        // with only one 8-bit kind (WAV's are unsigned) gets it.
        if (request.encoding == "signed") return {SF_FORMAT_PCM_S8};
        return {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8};
    case 16: return {SF_FORMAT_PCM_16};
    case 24: return {SF_FORMAT_PCM_24};
    case 32: return {SF_FORMAT_PCM_32};
    default: throw usageError("signed samples are 8, 16, 24 or 32 bits; give one of those with -b");
    }
}

// What a container takes, for the message that refuses an output.
std::string describeLimits(int major, const std::vector<int>& kSubtypes, const SF_INFO& input) {
    const auto takes = [&](int channels, int rate) {
        SF_INFO probe = input;
        probe.channels = channels;
        probe.samplerate = rate;
        return std::any_of(kSubtypes.begin(), kSubtypes.end(), [&](int s) { return fits(major | s, probe); });
    };
    const std::string name = formatName(major);
    if (!takes(input.channels, 44100) && !takes(input.channels, 48000)) {
        int most = 0;
        for (int c = 1; c < input.channels; ++c)
            if (takes(c, 48000) || takes(c, 44100)) most = c;
        if (most == 0) {
            // Not a question of channels: libsndfile takes none of these
            // sample formats, or gives back other samples than it was given.
            const bool garbled = std::any_of(kSubtypes.begin(), kSubtypes.end(), [&](int s) {
                SF_INFO probe = input;
                probe.format = major | s;
                return sf_format_check(&probe) == SF_TRUE && !samplesSurvive(major | s, input.channels, input.samplerate);
            });
            return garbled ? name + " does not give back the samples written in it here"
                           : name + " holds none of the sample formats this audio can take";
        }
        const std::string upTo = most == 1   ? "1 channel"
                                 : most == 2 ? "1 or 2 channels"
                                             : "1 to " + std::to_string(most) + " channels";
        return name + " holds " + upTo +
               ", not " + std::to_string(input.channels);
    }
    constexpr std::array<int, 13> kRates = {8000,  11025, 12000, 16000, 22050,  24000, 32000,
                                            44100, 48000, 88200, 96000, 176400, 192000};
    std::string rates;
    for (const int rate : kRates)
        if (takes(input.channels, rate)) rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
    return name + " takes sample rates of " + rates + " Hz, not " + std::to_string(input.samplerate);
}

}  // namespace

AudioReader::AudioReader(const fs::path& input) : file(input) {
    const OpenedInput opened = openInput(file);
    descriptor = opened.descriptor;
    sound = openSound(descriptor, fileInfo);
    if (!sound || fileInfo.channels < 1 || fileInfo.samplerate < 1) {
        if (sound) sf_close(sound);
        ::close(descriptor);
        throw fileError(name() +
                        " is not an audio file libsndfile reads; give a WAV, AIFF, FLAC, Ogg or other audio file");
    }
    tags = readMetadata(sound, descriptor, fileInfo);
    promised = render::promisedFrames(descriptor, fileInfo, opened.streamed).value_or(0);
    estimated = render::framesEstimated(descriptor, fileInfo);
}

AudioReader::~AudioReader() {
    sf_close(sound);
    ::close(descriptor);
}

std::string AudioReader::name() const { return displayName(file); }

std::int64_t AudioReader::read(float* interleaved, std::int64_t frames) {
    const sf_count_t got = sf_readf_float(sound, interleaved, frames);
    if (got < frames && sf_error(sound) != SF_ERR_NO_ERROR)
        throw fileError("reading " + name() + " failed (" + sf_strerror(sound) + "); the file may be damaged");
    return got;
}

OutputKind outputKind(const fs::path& destination) {
    if (destination == kStandardStream) return OutputKind::Stream;
    struct stat status {};
    if (::stat(destination.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return OutputKind::File;
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) return OutputKind::Stream;
    return OutputKind::Unsupported;
}

AudioWriter::AudioWriter(const fs::path& where, const SF_INFO& format, bool replaceExisting,
                         const SampleEncoding& encoding, const Metadata& metadata)
    : destination(where),
      replace(replaceExisting),
      channels(format.channels),
      target(std::make_unique<WriteTarget>()),
      carrier(metadata, format.format) {
    switch (outputKind(destination)) {
    case OutputKind::Unsupported:
        throw fileError(destination.string() +
                        " exists and is neither a file, a FIFO nor a character device; give another output name");
    case OutputKind::Stream:
        // Headers are finished last, so the result is made whole in an
        // unnamed file and then copied into the stream.
        target->descriptor = createUnnamedFile();
        target->stream = true;
        break;
    case OutputKind::File:
        target->pending = std::make_unique<PendingFile>(destination);
        target->descriptor = target->pending->descriptor();
        break;
    }

    SF_INFO info = format;
    info.frames = 0;
    SF_VIRTUAL_IO io{targetLength, targetSeek, targetRead, targetWrite, targetTell};
    sound = sf_open_virtual(&io, SFM_WRITE, &info, target.get());
    if (!sound) {
        const std::string why = sf_strerror(nullptr);
        discard();
        throw fileError("cannot write " + destination.string() + " as " + formatName(format.format) + " (" + why +
                        "); give an output name with another extension, such as .wav");
    }
    // Formats whose samples libsndfile converts itself clip instead of
    // wrapping around.
    sf_command(sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The PEAK chunk of float WAV and AIFF files carries the time of writing:
    // without it, the same render gives the same file.
    sf_command(sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    carrier.begin(sound);
    if (const int bits = pcmBits(format.format); bits > 0)
        quantizer = std::make_unique<Quantizer>(bits, encoding.dither, format.channels);
}

AudioWriter::~AudioWriter() { discard(); }

void AudioWriter::failWriting(const std::string& why) {
    const std::string where = target->stream ? std::string("the free space in the temporary folder")
                                             : "the free space in " + folderOf(destination);
    discard();
    throw fileError("writing " + destination.string() + " failed (" + why + "); check " + where);
}

void AudioWriter::write(const float* interleaved, std::int64_t frames) {
    sf_count_t written = 0;
    if (quantizer) {
        integers.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
        quantizer->convert(interleaved, integers.data(), frames);
        written = sf_writef_int(sound, integers.data(), frames);
    } else {
        written = sf_writef_float(sound, interleaved, frames);
    }
    if (target->error != 0) failWriting(errnoText(target->error));
    if (written != frames || sf_error(sound) != SF_ERR_NO_ERROR) failWriting(sf_strerror(sound));
}

void AudioWriter::commit() {
    const int closed = sf_close(sound);
    sound = nullptr;
    if (target->error != 0) failWriting(errnoText(target->error));
    if (closed != 0) failWriting(sf_error_number(closed));
    // What libsndfile does not write goes into the finished file here,
    // before it takes its name.
    int carried = 0;
    try {
        carried = carrier.finish(target->descriptor);
    } catch (const Failure& failure) {
        discard();
        throw fileError(destination.string() + ": " + failure.what());
    }
    if (carried != 0) failWriting(errnoText(carried));
    if (target->stream) {
        int failed = ::lseek(target->descriptor, 0, SEEK_SET) < 0 ? errno : 0;
        if (failed == 0) {
            if (destination == kStandardStream) {
                failed = copyAll(target->descriptor, STDOUT_FILENO);
            } else {
                const int out = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC);
                if (out < 0) failed = errno;
                else {
                    failed = copyAll(target->descriptor, out);
                    if (::close(out) != 0 && failed == 0) failed = errno;
                }
            }
        }
        ::close(target->descriptor);
        target->descriptor = -1;
        if (failed != 0)
            throw fileError("writing " + (destination == kStandardStream ? std::string("standard output")
                                                                        : destination.string()) +
                            " failed (" + errnoText(failed) + ")");
        return;
    }
    // A file that replaces another is on disk before the name points at it,
    // so a crash cannot trade the old file for an empty one.
    std::error_code missing;
    if (replace && fs::exists(target->pending->target(), missing) && ::fsync(target->descriptor) != 0 &&
        errno != EINVAL)
        failWriting(errnoText(errno));
    target->descriptor = -1;
    const int why = target->pending->publish(replace);
    target->pending.reset();
    if (why == EEXIST) throw fileError(destination.string() + " already exists; give --force to replace it");
    if (why != 0)
        throw fileError("cannot create " + destination.string() + " (" + errnoText(why) + "); check " +
                        folderOf(destination));
}

void AudioWriter::discard() {
    if (sound) sf_close(sound);
    sound = nullptr;
    // A pending file closes its own descriptor.
    if (target->pending) target->pending.reset();
    else if (target->descriptor >= 0) ::close(target->descriptor);
    target->descriptor = -1;
}

bool isKnownType(const std::string& type) { return formatForType(type).major != 0; }

bool sameContainer(const std::string& a, const std::string& b) {
    const ExtensionFormat first = formatForType(a);
    const ExtensionFormat second = formatForType(b);
    return first.major == second.major && first.preferredSubtype == second.preferredSubtype;
}

std::string typeOfName(const fs::path& destination) {
    std::string extension = destination.extension().string();
    if (extension.empty()) return {};
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

int outputFormat(const SF_INFO& input, const std::string& type, const SampleRequest& request) {
    const int inputMajor = input.format & SF_FORMAT_TYPEMASK;
    const ExtensionFormat named = type.empty() ? ExtensionFormat{{}, 0, 0} : formatForType(type);
    int major = named.major;
    // A name of the input's own kind keeps its container: .wav for RF64, W64
    // and WAVE_FORMAT_EXTENSIBLE too.
    if (major == 0 || major == inputMajor || (type == "wav" && isWaveFamily(inputMajor))) major = inputMajor;
    if (const char* why = unwritableBecause(major))
        throw usageError(formatName(major) + " " + why + "; give another output type, such as .wav or .flac");

    std::vector<int> subtypes;
    if (request.bits != 0 || !request.encoding.empty()) subtypes = requestedSubtypes(input, request);
    else if (major == inputMajor && named.preferredSubtype == 0) return input.format;
    else if (named.preferredSubtype != 0)
        subtypes = {named.preferredSubtype};  // .opus is Ogg Opus, never Ogg Vorbis
    else
        subtypes = {input.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT,          SF_FORMAT_PCM_24,
                    SF_FORMAT_PCM_16,                 SF_FORMAT_VORBIS,         SF_FORMAT_MPEG_LAYER_III,
                    SF_FORMAT_OPUS,                   SF_FORMAT_PCM_U8,         SF_FORMAT_PCM_S8};
    for (const int subtype : subtypes)
        if (subtype != 0 && fits(major | subtype, input)) return major | subtype;

    if (request.bits != 0 || !request.encoding.empty()) {
        if (request.encoding == "signed" && subtypes == std::vector<int>{SF_FORMAT_PCM_S8} &&
            fits(major | SF_FORMAT_PCM_U8, input))
            throw usageError(formatName(major) + " holds 8-bit samples unsigned only; give -e unsigned (or no -e), "
                             "or more bits");
        SF_INFO anySamples = input;
        if (fits(major | (input.format & SF_FORMAT_SUBMASK), anySamples) ||
            fits(major | SF_FORMAT_PCM_16, anySamples) || fits(major | SF_FORMAT_VORBIS, anySamples) ||
            fits(major | SF_FORMAT_MPEG_LAYER_III, anySamples))
            throw usageError(formatName(major) + " cannot hold the samples -b/-e ask for; give other -b/-e, or "
                             "another output type");
    }
    throw usageError(describeLimits(major, subtypes, input) + "; give another output type, such as .wav or .flac");
}

int containerForSize(int format, int channels, std::int64_t frames, bool estimated) {
    const int major = format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) return format;
    // Headers, tags and loop points stay far below the margin.
    constexpr std::int64_t kLimit = 0xFFFFFFFFll - (1ll << 20);
    // SF_COUNT_MAX is a length libsndfile could not find: no promise.
    if (frames <= 0 || frames == SF_COUNT_MAX) return format;
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * std::max(1, bytesPerSample(format));
    const std::int64_t limit = kLimit / frameBytes;
    return frames > (estimated ? limit / 2 : limit) ? SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK) : format;
}

std::string formatName(int format) {
    SF_FORMAT_INFO major{};
    major.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name) return major.name;
    return "its format";
}

}  // namespace render
