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
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

const std::string kSamplePath = RECOLOR_SAMPLE_PATH;

std::string loadFailure(const std::string& path) {
    try {
        testing::loadBmpFile(path);
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "(no error)";
}

class BitmapFileTest : public ::testing::Test {
  protected:
    ScratchFolder folder;
    const std::vector<std::uint8_t> earlier{'B', 'M', 1, 2, 3, 4, 5};
};

TEST_F(BitmapFileTest, LoadFailuresCarryTheUsersMessages) {
    const std::string missing = folder.file("missing.bmp");
    EXPECT_EQ(loadFailure(missing),
              "ファイル " + missing + " は開けません。 指定されたファイルが見つかりません。 ");

    writeBytes(folder.file("photo.png"),
               {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    EXPECT_EQ(loadFailure(folder.file("photo.png")), kInvalidBitmapMessage);
}

TEST_F(BitmapFileTest, AnEmptyFileIsAnEmptyPictureAndIsSavedAsOne) {
    writeBytes(folder.file("empty.bmp"), {});
    const Picture picture = testing::loadBmpFile(folder.file("empty.bmp")).picture;
    EXPECT_TRUE(picture.empty());

    writeBytes(folder.file("out.bmp"), earlier);
    testing::saveBmpFile(picture, folder.file("out.bmp"));
    EXPECT_TRUE(readBytes(folder.file("out.bmp")).empty());
    EXPECT_EQ(folder.names(), (std::set<std::string>{"empty.bmp", "out.bmp"}));
}

TEST_F(BitmapFileTest, SavingReplacesUnderExactlyTheNameGiven) {
    const auto sample = readBytes(kSamplePath);
    const PictureFile picture = testing::loadBmpFile(kSamplePath);
    const std::string target = folder.file("converted");
    writeBytes(target, earlier);

    testing::saveBmpFile(picture, target);

    EXPECT_EQ(readBytes(target), sample);
    EXPECT_EQ(folder.names(), std::set<std::string>{"converted"});
}

// Runs `work` in a child process, whose limits and mounts then stay its own, and returns what
// it reports through a pipe.
std::string reportFromChild(const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) return "(no pipe)";
    const pid_t child = ::fork();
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
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        return "(child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return report;
}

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
    constexpr const char* kNoMount = "(no small file system here) ";
    // A file system small enough to fill, in a mount namespace of the child's own; where
    // mounting is not allowed (no privilege, or a chroot whose / is no mount point to make
    // private) the test is skipped and says which step was refused.
    const std::string report = reportFromChild([&]() -> std::string {
        const auto refused = [&](const char* step) {
            return kNoMount + std::string(step) + ": " + std::strerror(errno);
        };
        if (::unshare(CLONE_NEWNS) != 0) return refused("a mount namespace of its own");
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return refused("making / private");
        }
        if (::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
            return refused("mounting a 256 KiB tmpfs");
        }
        const std::string target = folder.file("kept.bmp");
        writeBytes(target, earlier);
        const std::string message = saveFailure(picture, target);
        const bool kept = readBytes(target) == earlier;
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
