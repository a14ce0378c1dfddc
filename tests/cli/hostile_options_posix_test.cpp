// Arguments nobody should type: empty, enormous, non-ASCII, malformed UTF-8, repeated, after
// "--". The parser must sort each into a usage error or a plain value, and the program must end
// with a clear message and exit status, never with a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "formats/any_picture.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

extern char** environ;

namespace recolor::cli {
namespace {

using Arguments = std::vector<std::string>;
using testing::readBytes;
using testing::ScratchFolder;

const std::string kSamplePath = RECOLOR_SAMPLE_PATH;
const std::string kHugeNumber(100'000, '9');
const std::string kLongName = std::string(5000, 'n') + ".bmp";

TEST(HostileOptions, TheParserSortsEveryArgumentIntoAValueOrAUsageError) {
    const std::function<void(const Options&)> isUsageError = nullptr;
    const struct {
        const char* name;
        Arguments arguments;
        std::function<void(const Options&)> check;  // empty: a usage error
    } cases[] = {
        {"empty file names are names",
         {"", ""},
         [](const Options& o) { EXPECT_EQ(o.inputs, Arguments{""}); }},
        {"empty option name", {"--=1", "a", "b"}, isUsageError},
        {"empty inline folder", {"--output-dir=", "a"}, isUsageError},
        {"empty inline value reaches the settings read",
         {"--steps", "2", "--transparency=", "a", "b"},
         [](const Options& o) { EXPECT_EQ(o.transparency, ""); }},
        {"huge number handed on unread",
         {"--steps", "1", "--multiply", kHugeNumber + ",0,0", "a", "b"},
         [](const Options& o) { EXPECT_EQ(o.multiply.red, kHugeNumber); }},
        {"huge option name", {"--" + kHugeNumber, "a", "b"}, isUsageError},
        {"full-width option name", {"--ｓｔｅｐｓ", "1", "a", "b"}, isUsageError},
        {"full-width step digits", {"--steps", "１２", "a", "b"}, isUsageError},
        {"a step with a line break", {"--steps", "1\n", "a", "b"}, isUsageError},
        {"malformed option name", {"--\xff", "a", "b"}, isUsageError},
        {"malformed steps", {"--steps", "\xc3", "a", "b"}, isUsageError},
        {"malformed file names are names",
         {"\xff\xfe.bmp", "\xc3("},
         [](const Options& o) { EXPECT_EQ(o.output, "\xc3("); }},
        {"an em dash is no option", {"\xe2\x80\x94steps", "1", "a"}, isUsageError},
        {"repeated folder: the last counts",
         {"--output-dir", "x", "--output-dir=y", "a"},
         [](const Options& o) { EXPECT_EQ(o.outputDir, "y"); }},
        {"repeated help",
         {"--help", "--help"},
         [](const Options& o) { EXPECT_EQ(o.mode, Options::Mode::Help); }},
        {"options after -- are files",
         {"--", "--steps", "1"},
         [](const Options& o) {
             EXPECT_EQ(o.inputs, Arguments{"--steps"});
             EXPECT_EQ(o.steps, "");
         }},
        {"a second -- is a file",
         {"--", "--", "b"},
         [](const Options& o) { EXPECT_EQ(o.inputs, Arguments{"--"}); }},
        {"help after -- is a file", {"--", "--help"}, isUsageError},
        {"-- takes no value", {"--=", "a", "b"}, isUsageError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.check) {
            EXPECT_THROW(parseOptions(c.arguments), UsageError);
            continue;
        }
        Options options;
        ASSERT_NO_THROW(options = parseOptions(c.arguments));
        c.check(options);
    }
}

struct ProgramRun {
    bool exited = false;  // false when a signal ended it
    int status = -1;
    std::string err;
};

// Runs recolor-cli in `folder`, so that relative names, also ones starting with "-", stay there.
ProgramRun runIn(const ScratchFolder& folder, const Arguments& arguments, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Arguments all{RECOLOR_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    ProgramRun run;
    pid_t child = 0;
    if (posix_spawn(&child, RECOLOR_CLI_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        run.exited = WIFEXITED(status);
        run.status = run.exited ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto bytes = readBytes(log);
    run.err.assign(bytes.begin(), bytes.end());
    return run;
}

TEST(HostileOptions, TheProgramEndsWithAClearMessageAndStatus) {
    ScratchFolder folder;
    ScratchFolder logs;
    std::filesystem::copy_file(kSamplePath, folder.path() / "in.bmp");
    std::filesystem::copy_file(kSamplePath, folder.path() / "\xff\xfe.bmp");
    std::filesystem::copy_file(kSamplePath, folder.path() / "--in.bmp");
    testing::saveBmpFile(Picture::create(1, 1, PixelFormat{24, {}}), folder.file("dot.bmp"));

    const std::string notAnInteger = " は整数ではありません.\n";
    const struct {
        const char* name;
        Arguments arguments;
        int status;
        std::string errContains;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runIn(folder, c.arguments, logs.file("err"));
        ASSERT_TRUE(run.exited) << "ended by a signal";
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.errContains.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
        }
        if (!c.writes.empty()) {
            EXPECT_TRUE(std::filesystem::exists(folder.path() / c.writes));
        }
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "o"));
    }
}

}  // namespace
}  // namespace recolor::cli
