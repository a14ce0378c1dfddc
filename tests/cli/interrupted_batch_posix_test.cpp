// A second SIGINT or SIGTERM ends a batch at once, in the middle of a save: the save's
// temporary file goes with it, even where the file system gives no unnamed files. What SIGKILL
// leaves there, the next run into the folder removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch_run.h"
#include "cli_program.h"
#include "tests/files/paused_child_posix.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using file_calls::Call;

// A batch of one file into `outputDir` (none: in place), which saves `picture` for it.
void runOneFileBatch(const std::string& input, const std::string& outputDir,
                     const Picture& picture) {
    cli::Options options;
    options.mode = cli::Options::Mode::Batch;
    options.inputs = {input};
    options.outputDir = outputDir;
    options.inPlace = outputDir.empty();
    options.jobs = 1;
    std::ostringstream ignored;
    cli::runBatch(
        options,
        [&](const std::string&, const std::string& output) {
            testing::saveBmpFile(picture, output);
            return cli::FileOutcome{cli::FileOutcome::Status::Converted, "", 0};
        },
        ignored, ignored, false, 0, nullptr);
}

TEST(InterruptedBatch, ASecondSignalLeavesNoTemporaryFile) {
    const struct {
        const char* name;
        bool refuseUnnamed;
        int signal;
    } cases[] = {
        {"named temporary, SIGINT", true, SIGINT},
        {"named temporary, SIGTERM", true, SIGTERM},
        {"unnamed file given a name, SIGINT", false, SIGINT},
    };
    testing::BmpFixture fixture{.width = 3, .height = 2};
    fixture.pixels = testing::patternBytes(2 * 12);
    const Picture picture = testing::readPictureBytes(fixture.bytes());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchFolder folder;
        // Stopped just before the rename, when the new file has its temporary name.
        const auto [child, paused] = testing::startPausedChild(Call::Rename, c.refuseUnnamed, [&] {
            // As an interactive shell starts it, whatever the test runner ignores.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            runOneFileBatch("picture.bmp", folder.path().string(), picture);
        });
        ASSERT_GT(child, 0);
        // Signals are sent until one ends the process: two sent at once may arrive as one.
        int status = 0;
        for (int sent = 0; sent < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++sent) {
            ::kill(child, c.signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }

        EXPECT_TRUE(paused);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(folder.names(), std::set<std::string>{});
    }
}

TEST(InterruptedBatch, WhatAKilledRunLeavesTheRerunRemoves) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "into a folder");
        testing::ScratchFolder folder;
        const std::filesystem::path out = inPlace ? folder.path() : folder.path() / "out";
        const std::string input = folder.file("a.bmp");
        std::filesystem::copy_file(RECOLOR_SAMPLE_PATH, input);
        std::filesystem::create_directories(out);
        const auto [child, paused] = testing::startPausedChild(Call::Rename, true, [&] {
            runOneFileBatch(input, inPlace ? "" : out.string(),
                            Picture::create(4, 4, PixelFormat{24, {}}));
        });
        ASSERT_GT(child, 0);
        testing::killedOutright(child);
        ASSERT_TRUE(paused);
        std::set<std::string> leftBehind = testing::namesIn(out);
        leftBehind.erase("a.bmp");
        // Another output's, which this run does not write: perhaps another shard's, still alive.
        const std::string others = ".b.bmp.abcd0123.recolor-tmp";
        testing::writeBytes((out / others).string(), {1});

        const testing::ScratchFolder logs;
        const testing::ProgramRun rerun =
            testing::runCli(inPlace ? std::vector<std::string>{"--steps", "2", "--in-place", input}
                                    : std::vector<std::string>{"--steps", "2", "--skip-existing",
                                                               "--output-dir", out.string(), input},
                            logs.path());

        ASSERT_EQ(leftBehind.size(), 1u);
        EXPECT_TRUE(leftBehind.begin()->starts_with(".a.bmp.")) << *leftBehind.begin();
        EXPECT_EQ(rerun.status, 0) << rerun.err;
        EXPECT_EQ(testing::namesIn(out), (std::set<std::string>{"a.bmp", others}));
    }
}

}  // namespace
}  // namespace recolor
