// Every file call that a load or a save makes is failed in turn with a real error: the user
// gets the error and keeps the earlier file, and nothing is left in the folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "files/file_calls.h"
#include "files/system_messages.h"
#include "formats/any_picture.h"
#include "picture/errors.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using file_calls::Call;
using file_calls::Fault;

// The plan the hook follows: fail the `failAt`-th call (counted from 1) with `fault`, and
// refuse unnamed files when asked, as some file systems do.
struct FaultPlan {
    int failAt = 0;
    Fault fault;
    bool refuseUnnamed = false;
    // What happened.
    int calls = 0;
    std::optional<Call> failedCall;
    bool failedAfterRename = false;
    bool renamed = false;
};

FaultPlan plan;

Fault followPlan(Call call) {
    if (call == Call::OpenUnnamed && plan.refuseUnnamed) return {EOPNOTSUPP};
    if (++plan.calls != plan.failAt) {
        if (call == Call::Rename) plan.renamed = true;
        return {};
    }
    plan.failedCall = call;
    plan.failedAfterRename = plan.renamed;
    return plan.fault;
}

// Runs `action` under the plan; the message of the failure, or nothing.
std::optional<std::string> runFailing(const FaultPlan& setup, const std::function<void()>& action) {
    plan = setup;
    file_calls::setFaultHook(followPlan);
    std::optional<std::string> message;
    try {
        action();
    } catch (const PictureFileError& error) {
        message = error.what();
    }
    file_calls::setFaultHook(nullptr);
    return message;
}

const char* callName(Call call) {
    constexpr const char* kNames[] = {"open",   "open unnamed", "read",     "write", "fsync",
                                      "close",  "fstat",        "stat",     "lstat", "readlink",
                                      "access", "fchmod",       "fchown",   "link",  "rename",
                                      "unlink", "lock",         "duplicate"};
    return kNames[static_cast<int>(call)];
}

bool failsTheWrite(Call call) {
    return call == Call::Write || call == Call::Fsync || call == Call::Close ||
           call == Call::Link || call == Call::Rename;
}

// The calls that the file layer retries when a signal interrupts them.
bool isRetried(Call call) {
    return call == Call::Open || call == Call::OpenUnnamed || call == Call::Read ||
           call == Call::Write || call == Call::Fsync;
}

Picture smallPicture(std::uint8_t seed) {
    testing::BmpFixture fixture{.width = 7, .height = 5};
    fixture.pixels = testing::patternBytes(5 * 24, seed);
    return testing::readPictureBytes(fixture.bytes());
}

struct SaveSetup {
    const char* name;
    bool refuseUnnamed;
    bool throughLink;  // the target is a symbolic link to the file
    bool existing;     // there is an earlier file to keep
};

void PrintTo(const SaveSetup& setup, std::ostream* out) { *out << setup.name; }

class SaveFaults : public ::testing::TestWithParam<SaveSetup> {
  protected:
    void SetUp() override {
        file = folder.file(GetParam().throughLink ? "real.bmp" : "picture.bmp");
        if (GetParam().existing) testing::writeBytes(file, earlier);
        if (GetParam().throughLink) {
            std::error_code error;
            std::filesystem::create_symlink("real.bmp", folder.path() / "picture.bmp", error);
            // Windows makes symbolic links only for a privileged user, where at all.
            if (error) GTEST_SKIP() << "no symbolic link here: " << error.message();
        }
        initialNames = folder.names();
    }

    // Saves under `fault` at every call in turn, until a save makes fewer calls than that.
    void walk(Fault fault,
              const std::function<void(int, const std::optional<std::string>&)>& check) {
        for (int failAt = 1;; ++failAt) {
            if (GetParam().existing) {
                testing::writeBytes(file, earlier);
            } else {
                std::filesystem::remove(file);
            }
            const auto message = runFailing(
                {.failAt = failAt, .fault = fault, .refuseUnnamed = GetParam().refuseUnnamed},
                [&] { testing::saveBmpFile(later, target); });
            if (!plan.failedCall) {
                ASSERT_FALSE(message) << *message;
                EXPECT_GT(failAt, 5) << "a save makes more calls than that";
                return;
            }
            SCOPED_TRACE(std::string("failing call ") + std::to_string(failAt) + ": " +
                         callName(*plan.failedCall));
            check(failAt, message);
            if (::testing::Test::HasFailure()) return;
        }
    }

    std::vector<std::uint8_t> fileBytes() const {
        return std::filesystem::exists(file) ? testing::readFileBytes(file)
                                             : std::vector<std::uint8_t>{};
    }

    testing::ScratchFolder folder;
    std::string file;
    const std::string target = folder.file("picture.bmp");
    const std::vector<std::uint8_t> earlier = testing::writeBytes(smallPicture(1));
    const Picture later = smallPicture(2);
    const std::vector<std::uint8_t> laterBytes = testing::writeBytes(later);
    std::set<std::string> initialNames;
};

TEST_P(SaveFaults, AFailedCallFailsTheSaveAndChangesNothing) {
    for (const int error : {EIO, ENOSPC, EACCES}) {
        SCOPED_TRACE(error);
        walk({error}, [&](int, const std::optional<std::string>& message) {
            const Call call = *plan.failedCall;
            // The new file is in place; what fails after that only makes its name durable.
            // Without its lock the file is only unguarded against a rerun's cleaner.
            if (plan.failedAfterRename || call == Call::Fchown || call == Call::Lock ||
                call == Call::Duplicate) {
                EXPECT_FALSE(message) << *message;
                EXPECT_EQ(fileBytes(), laterBytes);
            } else {
                ASSERT_TRUE(message) << "the save succeeded";
                EXPECT_EQ(*message, failsTheWrite(call)
                                        ? std::string(kWriteErrorMessage)
                                        : "ファイル \"" + target + "\" を作成できません。" +
                                              systemText(error));
                EXPECT_EQ(fileBytes(), GetParam().existing ? earlier : std::vector<std::uint8_t>{});
            }
            std::set<std::string> names = initialNames;
            if (!message) names.insert("picture.bmp");
            EXPECT_EQ(folder.names(), names);
        });
    }
}

TEST_P(SaveFaults, InterruptedAndShortCallsAreCarriedOn) {
    const Fault interrupted{EINTR};
    const Fault shortTransfer{0, true};
    for (const Fault fault : {interrupted, shortTransfer}) {
        SCOPED_TRACE(fault.error == EINTR ? "interrupted" : "short");
        walk(fault, [&](int, const std::optional<std::string>& message) {
            if (fault.error == EINTR && !isRetried(*plan.failedCall) &&
                *plan.failedCall != Call::Close) {
                return;  // the system does not interrupt these
            }
            EXPECT_FALSE(message) << *message;
            EXPECT_EQ(fileBytes(), laterBytes);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, SaveFaults,
    ::testing::Values(SaveSetup{"ReplacesAFile", false, false, true},
                      SaveSetup{"ReplacesThroughALink", false, true, true},
                      SaveSetup{"CreatesAFile", false, false, false},
                      SaveSetup{"ReplacesWithANamedTemporary", true, false, true},
                      SaveSetup{"ReplacesThroughALinkWithANamedTemporary", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadFaults, AFailedCallGivesTheErrorAndAnInterruptedOrShortOneIsCarriedOn) {
    testing::ScratchFolder folder;
    const std::string path = folder.file("picture.bmp");
    const Picture picture = smallPicture(3);
    testing::writeBytes(path, testing::writeBytes(picture));

    for (const Fault fault : {Fault{EIO}, Fault{EACCES}, Fault{EINTR}, Fault{0, true}}) {
        for (int failAt = 1;; ++failAt) {
            PictureFile loaded;
            const auto message = runFailing({.failAt = failAt, .fault = fault},
                                            [&] { loaded = testing::loadBmpFile(path); });
            if (!plan.failedCall) break;
            SCOPED_TRACE(std::string(callName(*plan.failedCall)) + " failing with " +
                         std::to_string(fault.error));
            const Call call = *plan.failedCall;
            if (fault.error == EINTR && !isRetried(call))
                continue;  // not interrupted by the system
            // A failed close comes after every byte was read.
            if (fault.error == 0 || fault.error == EINTR || call == Call::Close) {
                EXPECT_FALSE(message) << *message;
                EXPECT_EQ(testing::writeBytes(loaded), testing::writeBytes(picture));
            } else if (call == Call::Read) {
                EXPECT_EQ(message, kReadErrorMessage);
            } else {
                EXPECT_EQ(message,
                          "ファイル " + path + " は開けません。 " + systemText(fault.error) + " ");
            }
        }
    }
}

}  // namespace
}  // namespace recolor
