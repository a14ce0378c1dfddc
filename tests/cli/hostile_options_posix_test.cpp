// Arguments nobody should type, given to the program in a folder of its own: it must end with a
// clear message and exit status, never with a crash. The parser's side is in
// hostile_options_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/options.h"
#include "formats/any_picture.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

// Handed to posix_spawn so the child runs with this test's environment.
extern char** environ;

namespace recolor::cli {
namespace {

using Arguments = std::vector<std::string>;
using testing::readBytes;
using testing::ScratchFolder;

const std::string kSamplePath = RECOLOR_SAMPLE_PATH;
// One hundred thousand nines, far past any 32-bit integer, so reading it has to end in the "not an
// integer" message rather than in an overflow.
const std::string kHugeNumber(100'000, '9');
// Five thousand characters plus ".bmp" exceeds the name length that common file systems allow, so
// creating this output fails with status 1.
const std::string kLongName = std::string(5000, 'n') + ".bmp";

struct ProgramRun {
    bool exited = false;  // false when a signal ended it
    // Stays -1 unless the child exited normally, and also when posix_spawn itself failed.
    int status = -1;
    // Everything the child wrote to standard error, read back from the log file once it has ended.
    std::string err;
};

// Runs recolor-cli in `folder`, so that relative names, also ones starting with "-", stay there.
ProgramRun runIn(const ScratchFolder& folder, const Arguments& arguments, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes into the folder before the program starts, so relative names, including
    // those beginning with "-", resolve there and not in the test's working directory.
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    // Standard output is thrown away; only standard error is compared.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Truncated on every run, so `err` holds only this run's messages even though each case reuses
    // the same log path.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Arguments all{RECOLOR_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, which must stay alive until posix_spawn returns;
    // data() gives the non-const pointers that posix_spawn takes.
    for (std::string& argument : all) argv.push_back(argument.data());
    // The argument list must end with a null pointer.
    argv.push_back(nullptr);

    ProgramRun run;
    pid_t child = 0;
    if (posix_spawn(&child, RECOLOR_CLI_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // WIFEXITED is false when a signal, such as one from a crash, ended the child.
        run.exited = WIFEXITED(status);
        run.status = run.exited ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The log is read even when the spawn failed, in which case it holds nothing from this run.
    const auto bytes = readBytes(log);
    run.err.assign(bytes.begin(), bytes.end());
    return run;
}

TEST(HostileOptions, TheProgramEndsWithAClearMessageAndStatus) {
    ScratchFolder folder;
    ScratchFolder logs;
    // The sample is copied under three names: a plain one, one whose bytes are not valid UTF-8,
    // and one that reads as a file only after "--".
    std::filesystem::copy_file(kSamplePath, folder.path() / "in.bmp");
    std::filesystem::copy_file(kSamplePath, folder.path() / "\xff\xfe.bmp");
    std::filesystem::copy_file(kSamplePath, folder.path() / "--in.bmp");
    // A 1×1 24-bit picture, which keeps ten thousand steps quick.
    testing::saveBmpFile(Picture::create(1, 1, PixelFormat{24, {}}), folder.file("dot.bmp"));

    // The shared tail of the not-an-integer message; each case puts the quoted value in front of
    // it.
    const std::string notAnInteger = " は整数ではありません.\n";
    const struct {
        const char* name;
        Arguments arguments;
        int status;
        std::string errContains;
        // Empty when the case leaves no output file to check for.
        std::string writes;  // a file the run leaves in the folder
    } cases[] = {
        {"empty names", {"", ""}, 1, "ファイル  は開けません。", ""},
        {"a huge number",
         {"--multiply", kHugeNumber + ",0,0", "--steps", "1", "in.bmp", "o"},
         1,
         "''" + kHugeNumber + "''" + notAnInteger,
         ""},
        {"one past the smallest integer",
         {"--transparency", "-2147483649", "--steps", "2", "in.bmp", "o"},
         1,
         "''-2147483649''" + notAnInteger,
         ""},
        // The extremes wrap in the conversions as the window's arithmetic does, without harm.
        {"the extremes of the range",
         {"--multiply", "2147483647,-2147483648,$7FFFFFFF", "--overlay", "-1,0x80000000,$FFFFFFFF",
          "--transparency", "-2147483648", "--steps", "1221", "in.bmp", "extremes.bmp"},
         0,
         "",
         "extremes.bmp"},
        {"a malformed byte in a field",
         {"--multiply", "1\xff,0,0", "--steps", "1", "in.bmp", "o"},
         1,
         "''1\xef\xbf\xbd''" + notAnInteger,
         ""},
        {"full-width option name",
         {"--ｍｕｌｔｉｐｌｙ", "1,2,3", "in.bmp", "o"},
         2,
         "unknown option --ｍｕｌｔｉｐｌｙ",
         ""},
        {"a very long file name", {"in.bmp", kLongName}, 1, "を作成できません。", ""},
        {"malformed and non-ASCII file names", {"\xff\xfe.bmp", "出力 ☃.bmp"}, 0, "", "出力 ☃.bmp"},
        {"the same option many times",
         {"--steps", "1", "--steps", "2", "--steps", "", "--steps=1", "in.bmp", "again.bmp"},
         0,
         "",
         "again.bmp"},
        {"names after -- that look like options",
         {"--", "--in.bmp", "--out.bmp"},
         0,
         "",
         "--out.bmp"},
        {"an option after the files",
         {"in.bmp", "o", "--steps", "1"},
         2,
         "options come before the files",
         ""},
        {"ten thousand steps on one pixel",
         {"--steps", std::string(10'000, '1'), "dot.bmp", "dot-out.bmp"},
         0,
         "",
         "dot-out.bmp"},
    };
    // Every case runs in the same folder, so outputs from earlier cases stay in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runIn(folder, c.arguments, logs.file("err"));
        // An ASSERT here ends the whole test at the first crash, not only this case.
        ASSERT_TRUE(run.exited) << "ended by a signal";
        EXPECT_EQ(run.status, c.status) << run.err;
        // An empty expectation demands that standard error stays silent, not merely that some
        // message appears.
        if (c.errContains.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            // A substring match, so the message may carry text around the expected part, such as
            // the program's name.
            EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
        }
        if (!c.writes.empty()) {
            EXPECT_TRUE(std::filesystem::exists(folder.path() / c.writes));
        }
        // "o" is the output name of every failing case, so its absence shows that a failed run
        // leaves nothing under that name.
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "o"));
    }
}

}  // namespace
}  // namespace recolor::cli
