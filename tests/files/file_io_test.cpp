// The file layer's reads, saves and messages as every system has them; file_io_posix_test.cpp
// holds what needs POSIX permissions, users, links and pipes.
#include "files/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "files/paths.h"
#include "files/system_messages.h"
#include "tests/files/file_io_checks.h"
#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;
using namespace testing::file_io;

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
    EXPECT_EQ(systemTextForPath(ENOENT, folder.file("none.bmp")), kFileNotFound);
    EXPECT_EQ(systemTextForPath(ENOENT, folder.file("none/none.bmp")), kPathNotFound);
    EXPECT_EQ(systemTextForPath(ENOENT, "none.bmp"), kFileNotFound);
    EXPECT_EQ(folderOf("a/b//c.bmp"), "a/b");
    EXPECT_EQ(folderOf("/c.bmp"), "/");
    EXPECT_EQ(folderOf("c.bmp"), ".");
}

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

    head.insert(head.end(), rest.begin(),
                rest.begin() + static_cast<std::ptrdiff_t>(bytes.size() - 14));
    EXPECT_EQ(head, bytes);
}

// A small file is read whole at the first request, a larger one as asked.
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
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { FileByteSource source(c.path); }),
                  "ファイル " + c.path + " は開けません。 " + c.cause + " ");
    }
}

// The C runtime's rename() refuses to replace a file on Windows: the save must not.
TEST_F(AtomicFileWriterTest, ReplacesAnExistingFileUnderItsName) {
    const std::string path = folder.file("kept.bmp");
    writeBytes(path, earlier);
    writeAll(path, later);
    EXPECT_EQ(readBytes(path), later);
    writeAll(path, earlier);
    EXPECT_EQ(readBytes(path), earlier);
    EXPECT_EQ(folder.names(), std::set<std::string>{"kept.bmp"});
}

TEST_F(AtomicFileWriterTest, NothingChangesUntilCommitAndNothingIsLeftWithout) {
    const std::string path = folder.file("kept.bmp");
    writeBytes(path, earlier);
    {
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
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf([&] { AtomicFileWriter writer(c.path); }),
                  "ファイル \"" + c.path + "\" を作成できません。" + c.cause);
    }
    EXPECT_EQ(folder.names(), std::set<std::string>{"plain"});
}

}  // namespace
}  // namespace recolor
