/*
 * Checks file-layer behaviour that needs POSIX calls. Reading refuses a file the user cannot read.
 * The atomic writer gives a new file the umask's permissions, keeps an existing file's mode, and
 * writes through a chain of symbolic links or a dangling link to the target. It also refuses a
 * read-only file and writes into a named pipe instead of replacing it. Tests that depend on
 * permission bits run as an unprivileged user, because a privileged user is not held back by those
 * bits.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "files/file_calls.h"
#include "files/file_io.h"
#include "files/paths.h"
#include "files/system_messages.h"
#include "picture/errors.h"
#include "tests/files/file_io_support.h"
#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

using testing::asUnprivilegedUser;
using testing::AtomicFileWriterTest;
using testing::handToUnprivilegedUser;
using testing::kAccessDenied;
using testing::messageOf;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeAll;
using testing::writeBytes;

// Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky
// bits.
mode_t permissionsOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST(FileByteSource, AFileWithoutReadPermissionIsRefused) {
    ScratchFolder folder;
    const std::string path = folder.file("locked.bmp");
    writeBytes(path, {1, 2, 3});
    ::chmod(path.c_str(), 0200);
    // Mode 0200 blocks reading only for a user without privilege, so the open runs as such a user
    // after the folder is handed to it.
    handToUnprivilegedUser(folder.path());
    EXPECT_EQ(asUnprivilegedUser([&] { return messageOf([&] { FileByteSource source(path); }); }),
              "ファイル " + path + " は開けません。 " + kAccessDenied + " ");
}

TEST_F(AtomicFileWriterTest, ANewFileGetsTheUsualPermissions) {
    for (const mode_t mask : {022, 077}) {
        // The process umask is changed only around the save and put back straight after it.
        const mode_t previous = ::umask(mask);
        // The name uses the mask's decimal text: 022 gives "new18" and 077 gives "new63".
        const std::string path = folder.file("new" + std::to_string(mask));
        writeAll(path, later);
        ::umask(previous);
        EXPECT_EQ(readBytes(path), later);
        // A new file gets 0666 less the mask: 0644 under 022 and 0600 under 077.
        EXPECT_EQ(permissionsOf(path), 0666 & ~mask);
    }
    EXPECT_EQ(folder.names(), (std::set<std::string>{"new18", "new63"}));
}

TEST_F(AtomicFileWriterTest, ReplacesAFileAndKeepsItsPermissions) {
    const std::string path = folder.file("kept.bmp");
    writeBytes(path, earlier);
    ::chmod(path.c_str(), 0640);
    writeAll(path, later);
    EXPECT_EQ(readBytes(path), later);
    // Replacing keeps the earlier 0640 instead of the umask default, and the single name left
    // shows no temporary remains.
    EXPECT_EQ(permissionsOf(path), 0640u);
    EXPECT_EQ(folder.names(), std::set<std::string>{"kept.bmp"});
}

TEST_F(AtomicFileWriterTest, WritesThroughAChainOfSymbolicLinks) {
    std::filesystem::create_directory(folder.path() / "real");
    const std::string real = folder.file("real/picture.bmp");
    writeBytes(real, earlier);
    std::filesystem::create_symlink("real/picture.bmp", folder.path() / "first");
    std::filesystem::create_symlink("first", folder.path() / "second");

    writeAll(folder.file("second"), later);

    EXPECT_EQ(readBytes(real), later);
    // The bytes reach the file at the end of the chain, and both links are still links, not
    // replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "first"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "second"));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"first", "real", "second"}));
    EXPECT_EQ(testing::namesIn(folder.path() / "real"), std::set<std::string>{"picture.bmp"});
}

TEST_F(AtomicFileWriterTest, ALinkToAFileNotYetWrittenCreatesThatFile) {
    std::filesystem::create_symlink("target.bmp", folder.path() / "link");
    writeAll(folder.file("link"), later);
    // The link dangles toward target.bmp, so the save creates that file and leaves the link in
    // place.
    EXPECT_EQ(readBytes(folder.file("target.bmp")), later);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "link"));
}

TEST_F(AtomicFileWriterTest, AReadOnlyFileIsNotReplaced) {
    const std::string path = folder.file("read-only.bmp");
    writeBytes(path, earlier);
    ::chmod(path.c_str(), 0444);
    handToUnprivilegedUser(folder.path());
    // The writer's constructor refuses with the access-denied cause before any byte is written.
    EXPECT_EQ(asUnprivilegedUser([&] { return messageOf([&] { AtomicFileWriter writer(path); }); }),
              "ファイル \"" + path + "\" を作成できません。" + kAccessDenied);
    EXPECT_EQ(readBytes(path), earlier);
    // No temporary is left beside the refused file, and its bytes are unchanged.
    EXPECT_EQ(folder.names(), std::set<std::string>{"read-only.bmp"});
}

TEST_F(AtomicFileWriterTest, APipeIsWrittenIntoNotReplaced) {
    const std::string path = folder.file("pipe");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Held open for reading so that opening it for writing does not wait.
    const FileHandle reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.valid());

    writeAll(path, earlier);

    // Asking for one byte more than was written shows the pipe holds exactly the written bytes.
    std::vector<std::uint8_t> received(earlier.size() + 1);
    ASSERT_EQ(::read(static_cast<int>(reader.native()), received.data(), received.size()),
              static_cast<ssize_t>(earlier.size()));
    received.resize(earlier.size());
    EXPECT_EQ(received, earlier);
    // The path is still a pipe, so the save wrote into it and did not rename another file over it.
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

}  // namespace
}  // namespace recolor
