// A result is whole or absent: a full disk fails the render in every format,
// an interrupt or a kill leaves no temporary file, an output that is a FIFO
// or a device is written into, never replaced by a file, and one that is a
// symbolic link is written through, the file keeping its permissions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/render/render_harness.h"

namespace render_test {
namespace {

bool isCharacterDevice(const fs::path& file) {
    struct stat status {};
    // lstat looks at the path itself, not at what a symbolic link names, so a node the program had
    // replaced with a link or a file fails the check.
    return lstat(file.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

bool isFifo(const fs::path& file) {
    struct stat status {};
    return lstat(file.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// A device node like /dev/null (1,3) or /dev/full (1,7) inside the test's
// folder, so a faulty program can only replace that copy. Needs root, as CI
// runs the tests.
void makeDevice(const fs::path& file, unsigned minor) {
    // Character major 1 with the minor given, mode 0666, so the program under test may write it.
    ASSERT_EQ(mknod(file.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0)
        << "mknod " << file << ": " << std::strerror(errno) << " (these tests run as root)";
}

TEST(WriteSafety, AFullDiskFailsTheRenderInEveryFormatAndLeavesNothing) {
    struct Case {
        const char* output;
        int sampleRate;
    };
    // MP3's encoder reports no failed write of its own.
    const Case cases[] = {{"out.wav", 44100}, {"out.flac", 44100}, {"out.ogg", 44100}, {"out.opus", 48000},
                          {"out.mp3", 44100}, {"out.aiff", 44100}, {"out.caf", 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const TempFolder folder;
        // 150000 mono frames, far more than fits in 8 * 1024 bytes.
        writeSound(folder / "in.wav", testSignal(150000, 7), 1, c.sampleRate);
        // runTool's third argument, 8 * 1024, is what the writes of this run come up against; each
        // format must report the failure with exit code 1.
        const ToolRun run = runTool({"in.wav", "-o", c.output}, folder.path(), 8 * 1024);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(std::string("writing ") + c.output + " failed"), std::string::npos) << run.err;
        // Only the input remains: no partial output under either its own name or a temporary one.
        EXPECT_EQ(listing(folder.path()), std::vector<std::string>{"in.wav"});
    }
}

TEST(WriteSafety, ADeviceThatTakesNothingIsAFailedWriteAndStaysADevice) {
    const TempFolder folder;
    writeSound(folder / "in.wav", testSignal(5000, 8), 1, 44100);
    // A copy of /dev/full: every write to it fails with ENOSPC.
    makeDevice(folder / "full", 7);
    // --force is needed because a node named "full" already exists.
    const ToolRun run = runTool({"in.wav", "-o", "full", "--force"}, folder.path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("writing full failed (No space left on device)"), std::string::npos) << run.err;
    EXPECT_TRUE(isCharacterDevice(folder / "full"));
    // No temporary file was left beside the device either.
    EXPECT_EQ(listing(folder.path()), (std::vector<std::string>{"full", "in.wav"}));

    // The same failure on standard output, redirected to the real /dev/full, is reported as such.
    const ToolRun toStdout = runShell("\"$TOOL\" in.wav -o - > /dev/full", folder.path());
    EXPECT_EQ(toStdout.exitCode, 1) << toStdout.err;
    EXPECT_NE(toStdout.err.find("writing standard output failed (No space left on device)"), std::string::npos)
        << toStdout.err;
}

TEST(WriteSafety, AnExistingFifoOrDeviceIsWrittenIntoNeverReplaced) {
    const TempFolder folder;
    // 30000 interleaved samples in two channels is 15000 frames, the count checked on what the
    // FIFO receives.
    writeSound(folder / "in.wav", testSignal(30000, 9), 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    makeDevice(folder / "null", 3);
    // The device is written into both with --force and with only -q, and stays a device either
    // way.
    for (const char* force : {"--force", "-q"}) {
        SCOPED_TRACE(force);
        const ToolRun run = runTool({"in.wav", "-o", "null", force}, folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(isCharacterDevice(folder / "null"));
    }

    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    // Reads the FIFO until the program is done; never blocks, so a program
    // that replaces the FIFO cannot hang the test.
    std::atomic<bool> done{false};
    std::string received;
    std::thread reader([&] {
        // Opening for reading with O_NONBLOCK returns at once even with no writer yet, so the
        // program's open of the FIFO for writing finds a reader.
        const int fifo = open((folder / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
        char buffer[65536];
        for (bool finishing = false;;) {
            pollfd wait{fifo, POLLIN, 0};
            // Waits at most 10 ms for data; reading then returns data, 0 or -1 with EAGAIN, and
            // never blocks.
            poll(&wait, 1, 10);
            const ssize_t got = read(fifo, buffer, sizeof buffer);
            if (got > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            // After done is seen the loop reads once more and stops only when that read gives
            // nothing, so bytes written just before the program exited are not lost.
            if (finishing) break;
            finishing = done.load();
        }
        close(fifo);
    });
    const ToolRun run = runTool({"in.wav", "-o", "fifo", "--force"}, folder.path());
    // Set only after the program has exited, so no more data can arrive once the reader finishes.
    done = true;
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(isFifo(folder / "fifo"));
    // The bytes received through the FIFO are stored as a file so libsndfile can read them as a
    // WAV.
    std::ofstream(folder / "received.wav", std::ios::binary) << received;
    const Sound result = readSound(folder / "received.wav");
    EXPECT_EQ(result.info.frames, 15000);
    EXPECT_EQ(result.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The FIFO is still a FIFO and nothing else appeared besides the file the test wrote.
    EXPECT_EQ(listing(folder.path()), (std::vector<std::string>{"fifo", "in.wav", "null", "received.wav"}));
}

TEST(WriteSafety, AnInterruptRemovesTheTemporaryFileAndExitsWithTheSignalsCode) {
    const TempFolder folder;
    writeSound(folder / "long.wav", testSignal(20000, 10), 1, 44100);
    std::ofstream(folder / "out.wav") << "keep me\n";
    const std::vector<std::string> before = listing(folder.path());
    // Each signal's exit code is 128 plus its number: 2 gives 130, 15 gives 143, 1 gives 129.
    const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& [signal, exitCode] : cases) {
        SCOPED_TRACE(strsignal(signal));
        // The render holds still after its first block until the signal.
        StartedTool tool = startTool({"--force", "long.wav", "-o", "out.wav"}, folder.path(),
                                     {"VEXOBIT_RENDER_TEST_PAUSE_AFTER_FIRST_BLOCK=1"});
        std::string err;
        const bool paused = waitForLine(tool, "paused after the first block of long.wav", err);
        // Taken while the render waits, this listing must already equal the one before it.
        const std::vector<std::string> during = listing(folder.path());
        kill(tool.process, signal);
        EXPECT_EQ(waitTool(tool), exitCode);
        ASSERT_TRUE(paused) << err;
        EXPECT_EQ(during, before) << "the result has no name until it is complete";
        EXPECT_EQ(listing(folder.path()), before);
        // Even under --force the existing out.wav keeps its text until a result is complete.
        EXPECT_EQ(readText(folder / "out.wav"), "keep me\n");
    }
}

// Whether files in `folder` can be made with no name (Linux's O_TMPFILE).
bool unnamedFilesWork(const fs::path& folder) {
    // O_TMPFILE opens a file with no name in the folder; closing it discards the file, so the
    // probe leaves nothing.
    const int file = open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (file < 0) return false;
    close(file);
    return true;
}

TEST(WriteSafety, AKilledRenderLeavesNothingBehind) {
    const TempFolder folder;
    // SIGKILL gives the program no chance to remove anything, so the check below holds only where
    // its file can be nameless.
    if (!unnamedFilesWork(folder.path())) GTEST_SKIP() << "this file system makes no unnamed files (O_TMPFILE)";
    writeSound(folder / "long.wav", testSignal(20000, 11), 1, 44100);
    std::ofstream(folder / "kept.wav") << "keep me\n";
    const std::vector<std::string> before = listing(folder.path());
    // One render to a new name, and one with --force over an existing file.
    for (const auto& args : {std::vector<std::string>{"long.wav", "-o", "new.wav"},
                             std::vector<std::string>{"--force", "long.wav", "-o", "kept.wav"}}) {
        SCOPED_TRACE(args.back());
        StartedTool tool = startTool(args, folder.path(), {"VEXOBIT_RENDER_TEST_PAUSE_AFTER_FIRST_BLOCK=1"});
        std::string err;
        const bool paused = waitForLine(tool, "paused after the first block of long.wav", err);
        kill(tool.process, SIGKILL);
        // A process ended by a signal, not by exit, is expected to report -1 here.
        EXPECT_EQ(waitTool(tool), -1);
        ASSERT_TRUE(paused) << err;
        EXPECT_EQ(listing(folder.path()), before);
        // SIGKILL after the first block leaves the existing file untouched and no new name in the
        // folder.
        EXPECT_EQ(readText(folder / "kept.wav"), "keep me\n");
    }
}

TEST(WriteSafety, ForceWritesThroughASymbolicLinkAndKeepsTheFilesPermissions) {
    struct Case {
        const char* name;
        // A link target starting with @ names the folder by its absolute path; substr(2) drops the
        // "@/".
        std::vector<std::pair<std::string, std::string>> links;  // link, what it names; @ is the folder
        const char* file;                                         // where the result must go
        fs::perms mode;
    };
    const Case cases[] = {
        {"link beside its file", {{"out", "real"}}, "real", fs::perms(0640)},
        {"link into a folder", {{"out", "sub/real"}}, "sub/real", fs::perms(0600)},
        {"link to a link", {{"out", "sub/link"}, {"sub/link", "real"}}, "sub/real", fs::perms(0755)},
        {"absolute link", {{"out", "@/real"}}, "real", fs::perms(0444)},
    };
    // Audio results and .dmc samples are written the same way.
    for (const std::string extension : {".wav", ".dmc"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + extension);
            const TempFolder folder;
            fs::create_directory(folder / "sub");
            writeSound(folder / "in.wav", testSignal(1500, 12), 1, 44100);
            const fs::path file = folder / (c.file + extension);
            std::ofstream(file) << "old contents\n";
            fs::permissions(file, c.mode);
            for (const auto& [link, target] : c.links) {
                // Relative targets are resolved from the link's own folder, so "real" named by
                // sub/link means sub/real.
                const std::string named = target[0] == '@' ? (folder.path() / target.substr(2)).string() : target;
                fs::create_symlink(named + extension, folder / (link + extension));
            }
            const std::string output = "out" + extension;
            // The existing file behind the link makes the output exist, and without --force the
            // run is refused with exit code 1.
            const ToolRun refused = runTool({"in.wav", "-o", output}, folder.path());
            EXPECT_EQ(refused.exitCode, 1) << refused.err;
            EXPECT_EQ(readText(file), "old contents\n");

            const ToolRun run = runTool({"--force", "in.wav", "-o", output}, folder.path());
            ASSERT_EQ(run.exitCode, 0) << run.err;
            for (const auto& [link, target] : c.links)
                EXPECT_TRUE(fs::is_symlink(folder / (link + extension))) << link << ": the link stays";
            if (extension == ".wav") {
                EXPECT_EQ(readSound(file).info.frames, 1500);
            } else {
                // A .dmc file is not read as sound, so only a change of contents is checked.
                EXPECT_NE(readText(file), "old contents\n");
            }
            // The mode is kept even for 0444, which the result overwrites under --force.
            EXPECT_EQ(fs::status(file).permissions(), c.mode);
            std::vector<std::string> hidden;
            for (const auto& place : {folder.path(), folder / "sub"})
                for (const auto& name : listing(place))
                    if (name[0] == '.') hidden.push_back(name);
            // No name starting with a dot remains, in the folder or in sub, after a successful
            // run.
            EXPECT_EQ(hidden, std::vector<std::string>{});
        }
    }
}

TEST(WriteSafety, AnOutputNameAtTheFileSystemsLimitIsWrittenAndOnePastItIsToldSo) {
    const TempFolder folder;
    writeSound(folder / "in.wav", testSignal(1000, 13), 1, 44100);
    // The longest file name this file system takes, 255 on many of them.
    const long limit = pathconf(folder.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 4);
    // limit - 4 letters plus ".wav" is exactly limit characters: 251 + 4 = 255 for a limit of 255.
    const std::string longest = std::string(static_cast<std::size_t>(limit) - 4, 'n') + ".wav";
    for (const char* force : {"-q", "--force"}) {
        SCOPED_TRACE(force);
        // The first run makes the file, and the second, with --force, replaces it.
        const ToolRun run = runTool({force, "in.wav", "-o", longest}, folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readSound(folder / longest).info.frames, 1000);
    }
    EXPECT_EQ(listing(folder.path()), (std::vector<std::string>{"in.wav", longest}));

    // One letter more passes the limit and must fail with exit code 1, reporting the name's
    // length, not a permission problem, and leaving the folder unchanged.
    const ToolRun tooLong = runTool({"in.wav", "-o", "n" + longest}, folder.path());
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.err.find("File name too long"), std::string::npos) << tooLong.err;
    EXPECT_EQ(tooLong.err.find("permission"), std::string::npos) << tooLong.err;
    EXPECT_EQ(listing(folder.path()), (std::vector<std::string>{"in.wav", longest}));
}

TEST(WriteSafety, AnInterruptedDemoRemovesItsFolderAndEveryFileInIt) {
    const TempFolder folder;
    // With no arguments the demo runs, and the environment variable stops it after its first
    // block.
    StartedTool tool = startTool({}, folder.path(), {"VEXOBIT_RENDER_TEST_PAUSE_AFTER_FIRST_BLOCK=1"});
    std::string err;
    // Only the start of the line is matched, since the demo's file name is not fixed.
    const bool paused = waitForLine(tool, "paused after the first block of ", err);
    std::vector<std::string> during = listing(folder.path());
    kill(tool.process, SIGINT);
    EXPECT_EQ(waitTool(tool), 130);
    ASSERT_TRUE(paused) << err;
    // While paused, the only new entry is one folder whose name starts with ".vexobit-demo.".
    ASSERT_EQ(during.size(), 1u) << "the demo renders in one hidden folder";
    EXPECT_EQ(during[0].rfind(".vexobit-demo.", 0), 0u) << during[0];
    // SIGINT removes that folder and everything in it, leaving the folder as empty as it started.
    EXPECT_EQ(listing(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace render_test
