/*
 * Checks that a save stopped part-way by the system, either by a file size limit or by a full file
 * system, fails with the write-error message and leaves the earlier file as the only name in the
 * folder. Each case runs inside a forked child through reportFromChild, so the lowered limit, the
 * signal setting and the private mount never reach the test process. The child sends one line of
 * text back through a pipe, and the parent compares that line with what it expects. saveFailure
 * turns a save into the text of its PictureFileError, so each outcome becomes a plain string.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "formats/any_picture.h"
#include "formats/format_errors.h"
#include "tests/files/file_io_support.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using testing::BitmapFileTest;
using testing::readBytes;
using testing::writeBytes;

// The sample bitmap is loaded only to get a real picture whose save is then cut short.
const std::string kSamplePath = RECOLOR_SAMPLE_PATH;

// Runs `work` in a child process, whose limits and mounts then stay its own, and returns what
// it reports through a pipe.
std::string reportFromChild(const std::function<std::string()>& work) {
    int channel[2];
    // With no pipe there is also no child, and this text matches no expected report, so the test
    // fails instead of running the work in the test process.
    if (::pipe(channel) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    // In the child, `work` runs and its report goes out in one write; _exit then skips atexit
    // handlers and the flushing of buffers shared with the parent.
    if (child == 0) {
        ::close(channel[0]);
        std::string report;
        try {
            report = work();
        } catch (const std::exception& error) {
            report = std::string("(child failed: ") + error.what() + ")";
        }
        [[maybe_unused]] const auto written = ::write(channel[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[256];
    // Reads until end of file, which comes when the child's write end closes at its exit; this
    // needs the parent's own copy of that end closed first, as it is above.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal, such as SIGXFSZ from the size limit when that signal is not
    // ignored, gets this report and never a partial text.
    if (!WIFEXITED(status)) {
        return "(child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return report;
}

// Returns "(no error)" when the save succeeds, so a save that should have failed shows up as a
// mismatch; exceptions of other types reach reportFromChild's catch.
std::string saveFailure(const Picture& picture, const std::string& path) {
    try {
        testing::saveBmpFile(picture, path);
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(BitmapFileTest, AWriteStoppedByTheFileSizeLimitKeepsTheEarlierFile) {
    const Picture picture = testing::loadBmpFile(kSamplePath).picture;
    const std::string target = folder.file("kept.bmp");
    writeBytes(target, earlier);

    const std::string message = reportFromChild([&] {
        constexpr rlim_t kLimit = 64 * 1024;
        // Soft and hard limits are both 65536 bytes (64 * 1024); since the hard limit is lowered
        // too, an unprivileged child cannot raise the limit again.
        const rlimit small{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ignoreFileSizeSignal();
        return saveFailure(picture, target);
    });

    EXPECT_EQ(message, kWriteErrorMessage);
    EXPECT_EQ(readBytes(target), earlier);
    EXPECT_EQ(folder.names(), std::set<std::string>{"kept.bmp"});
}

TEST_F(BitmapFileTest, AWriteStoppedByAFullDiskKeepsTheEarlierFile) {
    const Picture picture = testing::loadBmpFile(kSamplePath).picture;
    // A report starts with this prefix only when a mount step was refused, which is how the parent
    // tells a skip from a failure.
    constexpr const char* kNoMount = "(no small file system here) ";
    // A file system small enough to fill, in a mount namespace of the child's own; where
    // mounting is not allowed (no privilege, or a chroot whose / is no mount point to make
    // private) the test is skipped and says which step was refused.
    const std::string report = reportFromChild([&]() -> std::string {
        const auto refused = [&](const char* step) {
            return kNoMount + std::string(step) + ": " + std::strerror(errno);
        };
        // Gives the child its own copy of the mount table, so the mounts below change nothing that
        // the parent sees.
        if (::unshare(CLONE_NEWNS) != 0) return refused("a mount namespace of its own");
        // Recursively makes every mount private, so the tmpfs mounted next does not propagate back
        // to the parent's namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return refused("making / private");
        }
        // The tmpfs covers the scratch folder for the child only; at 256 KiB in total, it can fill
        // up before the save completes.
        if (::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
            return refused("mounting a 256 KiB tmpfs");
        }
        const std::string target = folder.file("kept.bmp");
        // The earlier file is written again because the new mount hides the one the fixture wrote
        // outside.
        writeBytes(target, earlier);
        const std::string message = saveFailure(picture, target);
        const bool kept = readBytes(target) == earlier;
        // The report reads as message / kept or changed / first name / "of" count, e.g. " / kept /
        // kept.bmp of 1" after the message when the target is the only name left.
        return message + (kept ? " / kept / " : " / changed / ") + *folder.names().begin() +
               " of " + std::to_string(folder.names().size());
    });

    if (report.starts_with(kNoMount)) {
        GTEST_SKIP() << "the system refuses " << report.substr(std::strlen(kNoMount));
    }
    EXPECT_EQ(report, std::string(kWriteErrorMessage) + " / kept / kept.bmp of 1");
}

}  // namespace
}  // namespace recolor
