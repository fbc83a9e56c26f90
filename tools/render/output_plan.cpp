/*
 * Derives where each render writes and refuses a plan in which an output would be an input,
 * another input or another output, and checks that a named folder exists. Files are compared by
 * identity rather than spelling: device and inode when stat succeeds, so two paths to one file
 * collide, else a resolved absolute path for a file not yet made. checkOutputs pairs inputs and
 * outputs by index, so both lists must be parallel.
 */
#include "tools/render/output_plan.h"

#include <sys/stat.h>

#include <map>

#include "tools/render/failure.h"

namespace render {

namespace fs = std::filesystem;

// "dir/song.wav" gives "dir/song-vexobit.wav" with no out dir, or "/r/song-vexobit.wav" with "/r";
// the input's own folder is dropped when an out dir is given.
fs::path resultPath(const fs::path& input, const fs::path& outDir) {
    fs::path name = input.stem();
    name += "-vexobit";
    name += input.extension();
    return outDir.empty() ? input.parent_path() / name : outDir / name;
}

std::string fileIdentity(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0)
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    std::error_code error;
    // Where resolving fails, the lexically normalized absolute path is used instead, so a missing
    // file still gets a comparable identity.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(file, error), error);
    return "path " + (error ? fs::absolute(file).lexically_normal().string() : resolved.string());
}

void checkOutputs(const std::vector<fs::path>& inputs, const std::vector<fs::path>& outputs) {
    // emplace keeps the first index when two inputs share an identity.
    std::map<std::string, std::size_t> inputByIdentity;
    // "-" is a stream, no file: standard input and output are never each other.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i] != "-") inputByIdentity.emplace(fileIdentity(inputs[i]), i);
    std::map<std::string, std::size_t> outputByIdentity;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i] == "-") continue;
        const std::string identity = fileIdentity(outputs[i]);
        if (const auto input = inputByIdentity.find(identity); input != inputByIdentity.end()) {
            if (input->second == i)
                throw usageError("the output " + outputs[i].string() + " is the input " + inputs[i].string() +
                                 " itself; give another output name (never the input, even with --force)");
            throw usageError("the output of " + inputs[i].string() + " is " + outputs[i].string() +
                             ", another input; render them separately or into --out-dir");
        }
        // A failed emplace means an earlier output has this identity; its index names that
        // output's input in the message.
        const auto [earlier, fresh] = outputByIdentity.emplace(identity, i);
        if (!fresh)
            throw usageError(inputs[earlier->second].string() + " and " + inputs[i].string() +
                             " would both write " + outputs[i].string() +
                             "; render them separately or give each its own --out-dir");
    }
}

void checkFolder(const fs::path& folder, const std::string& role) {
    std::error_code error;
    // With an error code, status does not throw: a folder whose status cannot be read is reported
    // as not existing.
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status))
        throw usageError(role + " " + folder.string() + " does not exist; create it first or give another one");
    if (!fs::is_directory(status))
        throw usageError(role + " " + folder.string() + " is not a folder; give a folder");
}

}  // namespace render
