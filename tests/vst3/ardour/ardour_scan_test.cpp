// Ardour's VST3 scanner, a real host's first look at a bundle, run on the
// built one: it must list Vexobit with its name, vendor, category and
// version, and report no error. The scanner writes what it found to a cache
// file under XDG_CACHE_HOME, which the test points at a folder of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kScannerName[] = "ardour-vst3-scanner";

// The scanner lives in Ardour's own library folder (/usr/lib/ardour7 on
// Debian); VEXOBIT_ARDOUR_VST3_SCANNER names another.
fs::path findScanner() {
    if (const char* chosen = std::getenv("VEXOBIT_ARDOUR_VST3_SCANNER")) return chosen;
    for (const char* root : {"/usr/lib", "/usr/lib/x86_64-linux-gnu", "/usr/local/lib", "/opt"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(root, error)) {
            if (entry.path().filename().string().rfind("ardour", 0) != 0) continue;
            const fs::path candidate = entry.path() / kScannerName;
            if (fs::is_regular_file(candidate, error)) return candidate;
        }
    }
    return {};
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of attribute `name` in the first element that has it, or "".
std::string attribute(const std::string& xml, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = xml.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return xml.substr(from, xml.find('"', from) - from);
}

struct ScanResult {
    int status = -1;
    std::string output;
};

// Runs the scanner on `bundle` with its library folder on LD_LIBRARY_PATH
// and its caches under `home`; stdout and stderr together.
ScanResult scan(const fs::path& scanner, const std::string& bundle, const fs::path& home) {
    std::vector<std::string> variables = {
        "LD_LIBRARY_PATH=" + scanner.parent_path().string(),
        "HOME=" + home.string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "PATH=/usr/bin:/bin",
    };
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);

    const fs::path log = home / "scan.log";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    std::string program = scanner.string();
    std::string force = "--force";
    std::string verbose = "--verbose";
    std::string target = bundle;
    char* arguments[] = {program.data(), force.data(), verbose.data(), target.data(), nullptr};
    pid_t child = 0;
    ScanResult run;
    if (posix_spawn(&child, program.c_str(), &files, nullptr, arguments, environment.data()) == 0) {
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&files);
    run.output = readFile(log);
    return run;
}

// A folder of the test's own for the scanner's home and caches, removed
// however the test ends.
struct TemporaryHome {
    TemporaryHome() : path(fs::temp_directory_path() / ("vexobit-ardour-scan-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TemporaryHome() { fs::remove_all(path); }
    const fs::path path;
};

TEST(ArdourVst3Scanner, ListsVexobitWithItsIdentityAndNoError) {
    const fs::path scanner = findScanner();
    if (scanner.empty()) GTEST_SKIP() << "Ardour's " << kScannerName << " is not installed (Debian package ardour)";

    const TemporaryHome temporary;
    const fs::path& home = temporary.path;
    const ScanResult run = scan(scanner, VEXOBIT_VST3_BUNDLE, home);
    SCOPED_TRACE(run.output);
    EXPECT_EQ(run.status, 0);
    // The scanner exits with 0 even when it cannot load a module; its
    // complaints are marked in its output.
    EXPECT_EQ(run.output.find("[ERROR]"), std::string::npos);
    EXPECT_EQ(run.output.find("[WARNING]"), std::string::npos);

    std::vector<fs::path> caches;
    for (const auto& entry : fs::recursive_directory_iterator(home / "cache"))
        if (entry.path().extension() == ".v3i") caches.push_back(entry.path());
    ASSERT_EQ(caches.size(), 1u) << "one cache file for the one bundle";
    const std::string cache = readFile(caches.front());
    SCOPED_TRACE(cache);
    ASSERT_NE(cache.find("<VST3Info"), std::string::npos);
    const std::string info = cache.substr(cache.find("<VST3Info"));
    EXPECT_EQ(attribute(info, "name"), "Vexobit");
    EXPECT_EQ(attribute(info, "vendor"), "Dorvi");
    EXPECT_EQ(attribute(info, "category"), "Fx|Distortion");
    EXPECT_EQ(attribute(info, "version"), VEXOBIT_PROJECT_VERSION);
    EXPECT_EQ(attribute(info, "uid"), "5B70F9B35DCC436987D2BF0158387522");
    EXPECT_EQ(attribute(info, "n_inputs"), "2");
    EXPECT_EQ(attribute(info, "n_outputs"), "2");
    EXPECT_EQ(cache.find("<VST3Info", cache.find("<VST3Info") + 1), std::string::npos) << "one class";
}

}  // namespace
