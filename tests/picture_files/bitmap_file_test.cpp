/*
 * Tests loading and saving picture files through loadPictureFile and savePictureFile, each test in
 * a fresh scratch folder. Load failures arrive as PictureFileError whose text is the user's
 * message, and an empty file round-trips as an empty picture. A save replaces the target under its
 * exact name and leaves no other file beside it. One test saves in a forked child under a
 * file-size limit, so the write really fails part-way, and then checks that the earlier file
 * survives.
 */
#include "picture_files/bitmap_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_files/errors.h"
#include "picture_files/file_io.h"
#include "scratch_folder_support.h"

namespace recolor {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

const std::string kSamplePath = RECOLOR_SHARED_DIR "/sample-photo/sample.bmp";

// Only PictureFileError is caught, so any other exception escapes and fails the test; a load that
// succeeds yields "(no error)" so the comparison shows it.
std::string loadFailure(const std::string& path) {
    try {
        loadPictureFile(path);
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "(no error)";
}

class BitmapFileTest : public ::testing::Test {
  protected:
    ScratchFolder folder;
    // Prior contents written at the target before a save, so a test can tell whether the save
    // replaced them or left them.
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
    const Picture picture = loadPictureFile(folder.file("empty.bmp"));
    EXPECT_TRUE(picture.empty());

    writeBytes(folder.file("out.bmp"), earlier);
    savePictureFile(picture, folder.file("out.bmp"));
    EXPECT_TRUE(readBytes(folder.file("out.bmp")).empty());
    // Exactly these two names remain, so the save left no extra file behind.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"empty.bmp", "out.bmp"}));
}

TEST_F(BitmapFileTest, SavingReplacesUnderExactlyTheNameGiven) {
    const auto sample = readBytes(kSamplePath);
    const Picture picture = loadPictureFile(kSamplePath);
    const std::string target = folder.file("converted");
    writeBytes(target, earlier);

    savePictureFile(picture, target);

    // The saved bytes equal the sample file's bytes, and the target keeps its name without an
    // extension.
    EXPECT_EQ(readBytes(target), sample);
    EXPECT_EQ(folder.names(), std::set<std::string>{"converted"});
}

// The save runs in a child whose file-size limit stops the write part-way for real; the child
// hands the message it got back through a pipe.
std::string saveUnderFileSizeLimit(const Picture& picture, const std::string& path, rlim_t limit) {
    int channel[2];
    if (::pipe(channel) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; a child
        // ended that way is reported below as killed by a signal rather than with a message.
        ignoreFileSizeSignal();
        std::string message = "(no error)";
        try {
            savePictureFile(picture, path);
        } catch (const PictureFileError& error) {
            message = error.what();
        }
        // The message goes back raw, and only the pipe closing marks its end; _exit then skips the
        // exit handlers and buffered output copied from the parent.
        [[maybe_unused]] const auto written = ::write(channel[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent closed its write end first, so read returns 0 once the child exits instead of
    // waiting forever.
    std::string message;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gets its own text, so the test fails showing which signal it was.
    if (!WIFEXITED(status))
        return "(child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    return message;
}

TEST_F(BitmapFileTest, AWriteFailingPartWayKeepsTheEarlierFile) {
    const Picture picture = loadPictureFile(kSamplePath);
    const std::string target = folder.file("kept.bmp");
    writeBytes(target, earlier);

    EXPECT_EQ(saveUnderFileSizeLimit(picture, target, 64 * 1024), kWriteErrorMessage);

    // The failed save must leave the earlier bytes in place, with no half-written or temporary
    // file beside them.
    EXPECT_EQ(readBytes(target), earlier);
    EXPECT_EQ(folder.names(), std::set<std::string>{"kept.bmp"});
}

}  // namespace
}  // namespace recolor
