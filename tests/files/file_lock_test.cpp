// The lock of a file one process writes: two openings are two writers, in one process as in
// two, so each system's lock is seen here without a second process.
#include "files/file_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

TEST(FileLock, OneWriterAtATimeAndTheFileStaysReadable) {
    const ScratchFolder folder;
    const std::string path = folder.file("report.jsonl");
    EXPECT_EQ(openLockedToWrite(path, false).error, ENOENT);
    EXPECT_TRUE(folder.names().empty());

    writeBytes(path, {'o', 'l', 'd', '\n'});
    LockedFile first = openLockedToWrite(path, false);
    ASSERT_EQ(first.error, 0);
    ASSERT_TRUE(first.file.valid());
    // Taken, the file is left as it was until the writer empties it.
    EXPECT_EQ(readBytes(path).size(), 4u);

    const LockedFile second = openLockedToWrite(path, true);
    EXPECT_TRUE(second.heldElsewhere);
    EXPECT_FALSE(second.file.valid());

    ASSERT_EQ(emptyFile(first.file), 0);
    const std::vector<std::uint8_t> line{'n', 'e', 'w', '\n'};
    ASSERT_TRUE(writeAll(first.file, std::span(line)));
    // Others read what is written while the lock is held.
    EXPECT_EQ(readBytes(path), line);

    ASSERT_TRUE(first.file.close());
    const LockedFile after = openLockedToWrite(path, false);
    EXPECT_EQ(after.error, 0);
    EXPECT_FALSE(after.heldElsewhere);
    EXPECT_TRUE(after.file.valid());
}

TEST(FileLock, MadeOnlyWhenAsked) {
    const ScratchFolder folder;
    const LockedFile made = openLockedToWrite(folder.file("new.jsonl"), true);
    EXPECT_EQ(made.error, 0);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"new.jsonl"}));
    EXPECT_NE(openLockedToWrite(folder.file("missing/new.jsonl"), true).error, 0);
}

}  // namespace
}  // namespace recolor
