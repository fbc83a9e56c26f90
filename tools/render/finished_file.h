// Small results made whole in memory (.dmc samples), written as the audio
// results are: a regular file as a PendingFile that takes its name only when
// complete (through a symbolic link, into the file it names), a stream
// (standard output, an existing FIFO or character device) by writing into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "tools/render/temporary_files.h"

namespace render {

// A result on disk with no name (or a hidden one) until publish(). Destroyed
// unpublished, it leaves nothing behind.
class FinishedFile {
public:
    // Writes all of `bytes`; throws a file Failure (nothing left behind) when
    // the folder takes no new file or a write fails.
    FinishedFile(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes);
    ~FinishedFile();
    FinishedFile(const FinishedFile&) = delete;
    FinishedFile& operator=(const FinishedFile&) = delete;

    // Gives the file its destination's name; with `replace` false an existing
    // file is kept and a file Failure says to give --force.
    void publish(bool replace);

private:
    std::filesystem::path destination;
    std::unique_ptr<PendingFile> pending;  // null once published or removed
};

// Writes all of `bytes` into a stream destination ("-" for standard output,
// else an existing FIFO or character device). Throws a file Failure.
void writeToStream(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes);

}  // namespace render
