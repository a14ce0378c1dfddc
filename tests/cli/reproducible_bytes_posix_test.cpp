// The same input gives the same bytes, whenever it is converted: every format fixture is
// converted to every output format twice, the second time with the clock set years away
// (through faketime, where it is installed), and both runs must write the same files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "cli_program.h"
#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readBytes;
using testing::ScratchFolder;

const fs::path kFixtures = RECOLOR_SOURCE_DIR "/tests/data/formats";

// The clock of the second run: starting far from today, and running, so that waits with a
// time limit still end.
constexpr const char* kOtherTime = "@2003-04-05 06:07:08";

bool hasFaketime() {
    return std::system(
               (std::string("faketime '") + kOtherTime + "' true >/dev/null 2>&1").c_str()) == 0;
}

// recolor-cli's exit status, under faketime at kOtherTime with `otherTime`; its messages are
// dropped (some fixtures are refused on purpose).
int runCli(const std::vector<std::string>& arguments, bool otherTime) {
    std::vector<std::string> all;
    if (otherTime) all = {"faketime", kOtherTime};
    all.emplace_back(RECOLOR_CLI_PATH);
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
        if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReproducibleBytes, EveryConversionOfTheTestPicturesGivesTheSameBytesAtAnotherTime) {
    if (!testing::everyFormatBuilt()) GTEST_SKIP() << "a build with the BMP codec alone";
    const bool otherTime = hasFaketime();
    if (!otherTime) std::cerr << "faketime is missing: the second run is at the same time\n";
    ScratchFolder folder;
    // Each fixture under its whole name, the dot taken out, so that no two outputs collide.
    fs::create_directory(folder.path() / "in");
    std::vector<std::string> inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFixtures)) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        std::replace(name.begin(), name.end(), '.', '_');
        fs::copy_file(entry.path(), folder.path() / "in" / name);
        inputs.push_back((folder.path() / "in" / name).string());
    }
    ASSERT_GT(inputs.size(), 50u);
    for (const char* format : {"bmp", "png", "jpeg", "webp", "tiff", "avif"}) {
        SCOPED_TRACE(format);
        const fs::path first = folder.path() / "first" / format;
        const fs::path second = folder.path() / "second" / format;
        const auto convert = [&](const fs::path& out, bool later) {
            std::vector<std::string> arguments = {
                "--steps", "21", "--quiet", "--format", format, "--output-dir", out.string()};
            arguments.insert(arguments.end(), inputs.begin(), inputs.end());
            return runCli(arguments, later);
        };
        EXPECT_EQ(convert(first, false), convert(second, otherTime));
        const std::set<std::string> written = namesIn(first);
        // Most fixtures convert; the others are refused on purpose (huge claims, animations).
        EXPECT_GT(written.size(), inputs.size() / 2);
        EXPECT_EQ(namesIn(second), written);
        for (const std::string& name : written) {
            EXPECT_EQ(readBytes((first / name).string()), readBytes((second / name).string()))
                << name;
        }
    }
}

}  // namespace
}  // namespace recolor
