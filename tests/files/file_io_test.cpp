/*
 * Checks the file layer on every system. It covers the text given for each system error code, how
 * a missing file is told apart from a missing folder, and how FileByteSource reads and counts
 * bytes. It also covers the atomic writer, which changes nothing and leaves no file behind until
 * commit, and which names the path and cause when creation fails. A fault hook counts open and
 * fsync calls. The counts show that keeping folders open across a batch saves folder opens, while
 * every save still syncs both the file and its folder.
 */
#include "files/file_io.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/file_calls.h"
#include "files/paths.h"
#include "files/system_messages.h"
#include "picture/errors.h"
#include "tests/files/file_io_support.h"
#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

using testing::AtomicFileWriterTest;
using testing::countingBytes;
using testing::kAccessDenied;
using testing::kFileNotFound;
using testing::kPathNotFound;
using testing::messageOf;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeAll;
using testing::writeBytes;

// EISDIR gives the same access-denied text as EACCES, and a code without its own text, such as
// EIO, gets a generic text carrying its number.
TEST(SystemText, SpeaksTheUsersSystemLanguage) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {ENOENT, kFileNotFound},
        {ENOTDIR, kPathNotFound},
        {EACCES, kAccessDenied},
        {EISDIR, kAccessDenied},
        {EBUSY, "プロセスはファイルにアクセスできません。別のプロセスが使用中です。"},
        {ENOSPC, "ディスクに十分な空き領域がありません。"},
        {ENAMETOOLONG,
         "ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています。"},
        {EROFS, "メディアは書き込み禁止になっています。"},
        {ENOMEM, "このコマンドを実行するのに十分な記憶域がありません。"},
        {EIO, "システム エラー (コード 5)。"},
    };
    for (const auto& c : cases) EXPECT_EQ(systemText(c.code), c.text) << c.code;
}

TEST(SystemText, AMissingFileInAMissingFolderIsAMissingPath) {
    ScratchFolder folder;
    // ENOENT turns into the missing-path text only when the containing folder itself is missing; a
    // bare name is looked up in the current folder.
    EXPECT_EQ(systemTextForPath(ENOENT, folder.file("none.bmp")), kFileNotFound);
    EXPECT_EQ(systemTextForPath(ENOENT, folder.file("none/none.bmp")), kPathNotFound);
    EXPECT_EQ(systemTextForPath(ENOENT, "none.bmp"), kFileNotFound);
    // folderOf collapses repeated separators, keeps the root as "/" and gives "." for a bare name.
    EXPECT_EQ(folderOf("a/b//c.bmp"), "a/b");
    EXPECT_EQ(folderOf("/c.bmp"), "/");
    EXPECT_EQ(folderOf("c.bmp"), ".");
}

// Reads a 14-byte head, then asks for more than is left, so read must return only the remainder
// and then 0 at the end, with remaining() tracking each step.
void readsEveryByte(std::size_t size) {
    ScratchFolder folder;
    const auto bytes = countingBytes(size);
    writeBytes(folder.file("a.bmp"), bytes);

    FileByteSource source(folder.file("a.bmp"));
    EXPECT_EQ(source.remaining(), bytes.size());
    std::vector<std::uint8_t> head(14);
    ASSERT_EQ(source.read(head), 14u);
    EXPECT_EQ(source.remaining(), bytes.size() - 14);
    std::vector<std::uint8_t> rest(bytes.size());  // more than is left
    ASSERT_EQ(source.read(rest), bytes.size() - 14);
    EXPECT_EQ(source.remaining(), 0u);
    EXPECT_EQ(source.read(rest), 0u);

    // Only the bytes actually read into rest are joined to the head before comparing against the
    // file.
    head.insert(head.end(), rest.begin(),
                rest.begin() + static_cast<std::ptrdiff_t>(bytes.size() - 14));
    EXPECT_EQ(head, bytes);
}

TEST(FileByteSource, ReadsEveryByteAndCountsWhatIsLeft) {
    for (const std::size_t size : {100'000, 300'000}) {
        SCOPED_TRACE(size);
        readsEveryByte(size);
    }
}

TEST(FileByteSource, OpenFailuresNameThePathAndTheCause) {
    ScratchFolder folder;
    const std::string missing = folder.file("missing.bmp");
    const std::string missingFolder = folder.file("no folder/missing.bmp");
    const std::string aFolder = folder.path().string();
    const struct {
        std::string path;
        const char* cause;
    } cases[] = {
        {missing, kFileNotFound}, {missingFolder, kPathNotFound}, {aFolder, kAccessDenied}};
    // A folder given as the file to read is refused with the access-denied cause, like a missing
    // file or folder names its own cause.
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { FileByteSource source(c.path); }),
                  "ファイル " + c.path + " は開けません。 " + c.cause + " ");
    }
}

TEST_F(AtomicFileWriterTest, NothingChangesUntilCommitAndNothingIsLeftWithout) {
    const std::string path = folder.file("kept.bmp");
    writeBytes(path, earlier);
    {
        // Until commit the earlier bytes stay readable; destroying the writer without commit keeps
        // them and removes whatever it had created.
        AtomicFileWriter writer(path);
        writer.write(later);
        EXPECT_EQ(readBytes(path), earlier);
    }
    EXPECT_EQ(readBytes(path), earlier);
    EXPECT_EQ(folder.names(), std::set<std::string>{"kept.bmp"});
}

TEST_F(AtomicFileWriterTest, CreateFailuresNameThePathAndTheCause) {
    const std::string missingFolder = folder.file("no folder/out.bmp");
    const std::string aFolder = folder.path().string();
    const std::string underAFile = folder.file("plain/out.bmp");
    writeBytes(folder.file("plain"), earlier);
    const struct {
        std::string path;
        const char* cause;
    } cases[] = {
        {missingFolder, kPathNotFound},
        {aFolder, kAccessDenied},
        {underAFile, kPathNotFound},
        {"", kPathNotFound},
    };
    // An empty path and a path beneath a plain file both report the missing-path cause.
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { AtomicFileWriter writer(c.path); }),
                  "ファイル \"" + c.path + "\" を作成できません。" + c.cause);
    }
    // Only the plain file remains, so no failed creation left anything in the folder.
    EXPECT_EQ(folder.names(), std::set<std::string>{"plain"});
}

// Counters written by the hook and reset before each round.
std::atomic<int> opens{0};
std::atomic<int> syncs{0};

// Counts the calls and lets every one succeed by returning an empty fault.
file_calls::Fault countOpensAndSyncs(file_calls::Call call) {
    if (call == file_calls::Call::Open) ++opens;
    if (call == file_calls::Call::Fsync) ++syncs;
    return {};
}

// A batch keeps the folder open, yet every save still syncs it before it returns.
TEST_F(AtomicFileWriterTest, KeptFoldersAreOpenedOnceAndSyncedForEverySave) {
    int opensWithout = 0;
    // The round without kept folders runs first, so its open count is known when the kept round
    // compares against it.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        opens = 0;
        syncs = 0;
        file_calls::setFaultHook(countOpensAndSyncs);
        {
            // The kept folders live only inside this block and are released before the hook is
            // removed.
            std::optional<KeptFolders> keptFolders;
            if (kept) keptFolders.emplace();
            // a.bmp is saved twice, so the third save replaces a file where the first two create
            // theirs.
            for (const char* name : {"a.bmp", "b.bmp", "a.bmp"}) writeAll(folder.file(name), later);
        }
        file_calls::setFaultHook(nullptr);
        // Three saves open the folder three times, or once while it is kept.
        if (kept) {
            EXPECT_EQ(opensWithout - opens, 2);
        }
        opensWithout = opens;
        EXPECT_EQ(syncs, 6);  // the file and the folder, for each save
        EXPECT_EQ(readBytes(folder.file("b.bmp")), later);
    }
}

}  // namespace
}  // namespace recolor
