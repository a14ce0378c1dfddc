// A batch run in this process under the file layer's fault hook: a call a signal interrupts is
// made again, and a call that fails is named for what it did.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/conversion_run.h"
#include "cli/options.h"
#include "cli/report_file.h"
#include "files/file_calls.h"
#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

using file_calls::Call;
using file_calls::Fault;
using testing::readBytes;
using testing::ScratchFolder;

// Fail the `failAt`-th call the hook sees (from 1), or else the first of kind `only`.
struct FaultPlan {
    int failAt = 0;
    std::optional<Call> only;
    int error = 0;
};

FaultPlan plan;
int callsSeen = 0;  // of any kind, or of the kind `only`

Fault followPlan(Call call) {
    if (plan.only && call != *plan.only) return {};
    ++callsSeen;
    const bool failing = plan.only ? callsSeen == 1 : callsSeen == plan.failAt;
    return failing ? Fault{plan.error} : Fault{};
}

struct BatchRun {
    int status = -1;
    std::string errors;
    int calls = 0;
};

class FaultyBatch : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"one.bmp", "two.bmp"}) {
            std::filesystem::copy_file(RECOLOR_SAMPLE_PATH, folder.path() / name);
        }
    }

    BatchRun run(const FaultPlan& setup, const std::string& outputDir) {
        const cli::Options options = cli::parseOptions(
            {"--steps", "2", "--jobs", "1", "--quiet", "--output-dir", folder.file(outputDir),
             folder.file("one.bmp"), folder.file("two.bmp")});
        plan = setup;
        callsSeen = 0;
        file_calls::setFaultHook(followPlan);
        std::ostringstream progress;
        std::ostringstream errors;
        BatchRun result;
        cli::ReportFile noReport;
        result.status = cli::runConversions(options, noReport, progress, errors, false, 0);
        file_calls::setFaultHook(nullptr);
        result.errors = errors.str();
        result.calls = callsSeen;
        return result;
    }

    ScratchFolder folder;
};

TEST_F(FaultyBatch, EveryCallASignalInterruptsIsMadeAgain) {
    const BatchRun clean = run({}, "clean/deeper");
    ASSERT_EQ(clean.status, 0) << clean.errors;
    const std::vector<std::uint8_t> expected = readBytes(folder.file("clean/deeper/one.bmp"));
    ASSERT_GT(clean.calls, 10);
    for (int n = 1; n <= clean.calls; ++n) {
        SCOPED_TRACE(n);
        const std::string out = "out" + std::to_string(n) + "/deeper";
        const BatchRun interrupted = run({n, std::nullopt, EINTR}, out);
        ASSERT_EQ(interrupted.status, 0) << interrupted.errors;
        EXPECT_EQ(interrupted.errors, "");
        for (const char* name : {"/one.bmp", "/two.bmp"}) {
            EXPECT_EQ(readBytes(folder.file(out + name)), expected) << name;
        }
    }
}

// A folder whose status cannot be read is not said to be one that cannot be made; nothing is
// written either way.
TEST_F(FaultyBatch, AFolderCallThatFailsIsNamedForWhatItDid) {
    std::filesystem::create_directory(folder.path() / "there");
    const struct {
        const char* outputDir;
        Call call;
        int error;
        const char* message;
    } cases[] = {
        {"there", Call::Stat, EIO, "cannot read the status of the folder "},
        {"missing/deeper", Call::Stat, EACCES, "cannot read the status of the folder "},
        {"missing/deeper", Call::Mkdir, EACCES, "cannot make the folder "},
        {"missing/deeper", Call::Mkdir, ENOSPC, "cannot make the folder "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputDir + std::string(" ") + std::to_string(c.error));
        const BatchRun failed = run({0, c.call, c.error}, c.outputDir);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.errors, "recolor-cli: " + std::string(c.message) +
                                     folder.file(c.outputDir) + ": " +
                                     std::generic_category().message(c.error) + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder.path() / c.outputDir / "one.bmp"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace recolor
