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
#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

using testing::asUnprivilegedUser;
using testing::handToUnprivilegedUser;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

constexpr const char* kFileNotFound = "指定されたファイルが見つかりません。";
constexpr const char* kPathNotFound = "指定されたパスが見つかりません。";
constexpr const char* kAccessDenied = "アクセスが拒否されました。";

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "(no error)";
}

std::vector<std::uint8_t> countingBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

mode_t permissionsOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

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

TEST(FileByteSource, AFileWithoutReadPermissionIsRefused) {
    ScratchFolder folder;
    const std::string path = folder.file("locked.bmp");
    writeBytes(path, {1, 2, 3});
    ::chmod(path.c_str(), 0200);
    handToUnprivilegedUser(folder.path());
    EXPECT_EQ(asUnprivilegedUser([&] { return messageOf([&] { FileByteSource source(path); }); }),
              "ファイル " + path + " は開けません。 " + kAccessDenied + " ");
}

class AtomicFileWriterTest : public ::testing::Test {
  protected:
    ScratchFolder folder;
    const std::vector<std::uint8_t> earlier = countingBytes(300);
    const std::vector<std::uint8_t> later = countingBytes(5000);
};

TEST_F(AtomicFileWriterTest, ANewFileGetsTheUsualPermissions) {
    for (const mode_t mask : {022, 077}) {
        const mode_t previous = ::umask(mask);
        const std::string path = folder.file("new" + std::to_string(mask));
        writeAll(path, later);
        ::umask(previous);
        EXPECT_EQ(readBytes(path), later);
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
    EXPECT_EQ(permissionsOf(path), 0640u);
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

TEST_F(AtomicFileWriterTest, WritesThroughAChainOfSymbolicLinks) {
    std::filesystem::create_directory(folder.path() / "real");
    const std::string real = folder.file("real/picture.bmp");
    writeBytes(real, earlier);
    std::filesystem::create_symlink("real/picture.bmp", folder.path() / "first");
    std::filesystem::create_symlink("first", folder.path() / "second");

    writeAll(folder.file("second"), later);

    EXPECT_EQ(readBytes(real), later);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "first"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "second"));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"first", "real", "second"}));
    EXPECT_EQ(testing::namesIn(folder.path() / "real"), std::set<std::string>{"picture.bmp"});
}

TEST_F(AtomicFileWriterTest, ALinkToAFileNotYetWrittenCreatesThatFile) {
    std::filesystem::create_symlink("target.bmp", folder.path() / "link");
    writeAll(folder.file("link"), later);
    EXPECT_EQ(readBytes(folder.file("target.bmp")), later);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "link"));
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

TEST_F(AtomicFileWriterTest, AReadOnlyFileIsNotReplaced) {
    const std::string path = folder.file("read-only.bmp");
    writeBytes(path, earlier);
    ::chmod(path.c_str(), 0444);
    handToUnprivilegedUser(folder.path());
    EXPECT_EQ(asUnprivilegedUser([&] { return messageOf([&] { AtomicFileWriter writer(path); }); }),
              "ファイル \"" + path + "\" を作成できません。" + kAccessDenied);
    EXPECT_EQ(readBytes(path), earlier);
    EXPECT_EQ(folder.names(), std::set<std::string>{"read-only.bmp"});
}

TEST_F(AtomicFileWriterTest, APipeIsWrittenIntoNotReplaced) {
    const std::string path = folder.file("pipe");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Held open for reading so that opening it for writing does not wait.
    const FileHandle reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.valid());

    writeAll(path, earlier);

    std::vector<std::uint8_t> received(earlier.size() + 1);
    ASSERT_EQ(::read(static_cast<int>(reader.native()), received.data(), received.size()),
              static_cast<ssize_t>(earlier.size()));
    received.resize(earlier.size());
    EXPECT_EQ(received, earlier);
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

std::atomic<int> opens{0};
std::atomic<int> syncs{0};

file_calls::Fault countOpensAndSyncs(file_calls::Call call) {
    if (call == file_calls::Call::Open) ++opens;
    if (call == file_calls::Call::Fsync) ++syncs;
    return {};
}

// A batch keeps the folder open, yet every save still syncs it before it returns.
TEST_F(AtomicFileWriterTest, KeptFoldersAreOpenedOnceAndSyncedForEverySave) {
    int opensWithout = 0;
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        opens = 0;
        syncs = 0;
        file_calls::setFaultHook(countOpensAndSyncs);
        {
            std::optional<KeptFolders> keptFolders;
            if (kept) keptFolders.emplace();
            for (const char* name : {"a.bmp", "b.bmp", "a.bmp"}) writeAll(folder.file(name), later);
        }
        file_calls::setFaultHook(nullptr);
        // Three saves open the folder three times, or once while it is kept.
        if (kept) EXPECT_EQ(opensWithout - opens, 2);
        opensWithout = opens;
        EXPECT_EQ(syncs, 6);  // the file and the folder, for each save
        EXPECT_EQ(readBytes(folder.file("b.bmp")), later);
    }
}

}  // namespace
}  // namespace recolor
