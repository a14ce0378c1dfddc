// A save whose process is killed or interrupted half-way leaves the earlier file as it was and
// nothing else in the folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "files/file_calls.h"
#include "formats/any_picture.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using file_calls::Call;
using file_calls::Fault;

// What the saving child does: it stops at `pauseAt`, after telling the parent through `toParent`.
struct ChildPlan {
    Call pauseAt = Call::Write;
    bool refuseUnnamed = false;
    int toParent = -1;
    bool halfWritten = false;
};

ChildPlan childPlan;

Fault stopWhenPlanned(Call call) {
    if (call == Call::OpenUnnamed && childPlan.refuseUnnamed) return {EOPNOTSUPP};
    // The first write is cut short, so that a pause at a write finds the file half written.
    if (call == Call::Write && !childPlan.halfWritten) {
        childPlan.halfWritten = true;
        return {0, true};
    }
    if (call == childPlan.pauseAt) {
        const char ready = 'r';
        [[maybe_unused]] const ssize_t told = ::write(childPlan.toParent, &ready, 1);
        for (;;) ::pause();
    }
    return {};
}

struct Interruption {
    const char* name;
    bool refuseUnnamed;
    Call pauseAt;
    int signal;
};

TEST(InterruptedSave, TheTargetIsTheEarlierFileAndNothingIsLeft) {
    const Interruption cases[] = {
        {"unnamed file, killed while writing", false, Call::Write, SIGKILL},
        {"unnamed file, killed before it is synced", false, Call::Fsync, SIGKILL},
        {"unnamed file, interrupted while writing", false, Call::Write, SIGINT},
        {"unnamed file, interrupted once named, just before the rename", false, Call::Rename,
         SIGINT},
        {"named temporary, interrupted while writing", true, Call::Write, SIGINT},
        {"named temporary, terminated before it is synced", true, Call::Fsync, SIGTERM},
        {"named temporary, hung up just before the rename", true, Call::Rename, SIGHUP},
    };
    // A picture of some megabytes, as a photograph is.
    const Picture large = Picture::create(2400, 1600, PixelFormat{24, {}});
    testing::BmpFixture small{.width = 3, .height = 3};
    small.pixels = testing::patternBytes(3 * 12);
    const std::vector<std::uint8_t> earlier = small.bytes();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchFolder folder;
        const std::string target = folder.file("photo.bmp");
        testing::writeBytes(target, earlier);
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            childPlan = {c.pauseAt, c.refuseUnnamed, channel[1]};
            file_calls::setFaultHook(stopWhenPlanned);
            try {
                testing::saveBmpFile(large, target);
            } catch (...) {
            }
            ::_exit(0);  // the save never reached the pause
        }
        ::close(channel[1]);
        char ready = 0;
        const bool paused = ::read(channel[0], &ready, 1) == 1;
        ::close(channel[0]);
        ::kill(child, c.signal);
        int status = 0;
        ::waitpid(child, &status, 0);

        EXPECT_TRUE(paused);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(testing::readFileBytes(target), earlier);
        EXPECT_EQ(folder.names(), std::set<std::string>{"photo.bmp"});
    }
}

}  // namespace
}  // namespace recolor
