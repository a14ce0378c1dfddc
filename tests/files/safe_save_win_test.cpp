// What only Windows has: device names, files other programs hold open without sharing them,
// the read-only attribute, paths beyond MAX_PATH, names the ANSI code page cannot spell, and
// the many ways of writing a path. Each failure gives the user's message and loses nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "files/file_calls.h"
#include "files/file_calls_win.h"
#include "files/file_status.h"
#include "files/file_streams.h"
#include "files/folder_listing.h"
#include "files/system_messages.h"
#include "tests/files/file_io_support.h"
#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

using testing::countingBytes;
using testing::messageOf;
using testing::writeAll;

// Converts UTF-8 to UTF-16 in two calls: the first, given no buffer, returns the length in UTF-16
// units, and the second fills a string of exactly that length. With MB_ERR_INVALID_CHARS,
// malformed input makes the call return 0, so the result is then an empty string.
std::wstring wide(const std::string& utf8) {
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          text.data(), size);
    return text;
}

// The reverse of wide, sized the same way in two calls; an empty input gives an empty string.
std::string utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
    return bytes;
}

// The names in a folder as the system itself spells them, past the code under test.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW entry{};
    // The "\\?\" prefix hands the path to the file system as it stands, with no MAX_PATH limit and
    // no rewriting of slashes or dots, so `folder` must be absolute and use backslashes; the
    // trailing "\*" asks for every entry.
    const HANDLE listing = ::FindFirstFileW(wide("\\\\?\\" + folder + "\\*").c_str(), &entry);
    // A folder that cannot be listed gives an empty set, the same as a folder with no entries.
    if (listing == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = utf8(entry.cFileName);
        // The system may report "." and ".."; dropping them leaves only the names the folder
        // really holds.
        if (name != "." && name != "..") names.insert(name);
    } while (::FindNextFileW(listing, &entry));
    ::FindClose(listing);
    return names;
}

// Every byte of a file, read past the code under test; empty when it cannot be opened.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
    // Every sharing mode is granted so the read succeeds while another handle on the file is still
    // open, and the "\\?\" prefix lets it reach paths beyond MAX_PATH.
    const HANDLE file = ::CreateFileW(wide("\\\\?\\" + path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<std::uint8_t> bytes;
    if (file == INVALID_HANDLE_VALUE) return bytes;
    std::uint8_t buffer[65536];
    DWORD got = 0;
    // ReadFile succeeds with zero bytes at the end of the file, which ends the loop; a failed read
    // ends it too, and the bytes read so far are kept.
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::CloseHandle(file);
    return bytes;
}

// The whole message a failed save is expected to show: the path in quotes, the fixed words, then
// the system's text for `error`.
std::string createError(const std::string& path, int error) {
    return "ファイル \"" + path + "\" を作成できません。" + systemText(error);
}

class WindowsSave : public ::testing::Test {
  protected:
    // Joined with a backslash, so the paths built here still work under the "\\?\" prefix that
    // namesIn and bytesOf add.
    std::string file(const std::string& name) const { return base + "\\" + name; }

    // Saves `later` over the file `name` holding `earlier`; the message, or "(no error)".
    std::string replace(const std::string& name) {
        // The first save sets the scene outside messageOf, so a failure there throws out of the
        // test instead of becoming the returned message.
        writeAll(file(name), earlier);
        return messageOf([&] { writeAll(file(name), later); });
    }

    // Declared before `base`, and members are initialised in declaration order, so the folder
    // already exists when `base` reads its path.
    testing::ScratchFolder folder;
    const std::string base = folder.path().string();  // ASCII: the user's temporary folder
    // The two contents differ in length, so a file left as it was, or only partly rewritten, never
    // compares equal to `later`.
    const std::vector<std::uint8_t> earlier = countingBytes(300);
    const std::vector<std::uint8_t> later = countingBytes(5000);
};

TEST_F(WindowsSave, DeviceNamesAreRefusedBeforeAnythingIsOpened) {
    // Each name is tried three ways: inside the scratch folder, as a bare relative name, and as a
    // source to read. Changes of case, an extension, and a space before the extension do not stop
    // Windows from taking the name for a device.
    for (const char* name :
         {"CON", "NUL", "nul", "COM1", "lpt1", "con.bmp", "NUL.bmp", "Aux.txt", "prn .bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(messageOf([&] { writeAll(file(name), later); }),
                  createError(file(name), kDeviceNameError));
        EXPECT_EQ(messageOf([&] { writeAll(name, later); }), createError(name, kDeviceNameError));
        // The reading side builds its message differently from createError: there are no quotes
        // round the name, and a space follows each part.
        EXPECT_EQ(messageOf([&] { FileByteSource source(name); }),
                  "ファイル " + std::string(name) + " は開けません。 " +
                      systemText(kDeviceNameError) + " ");
    }
    // The "\\.\" prefix names a device directly, and it is refused with the same error.
    EXPECT_EQ(messageOf([&] { writeAll("\\\\.\\COM1", later); }),
              createError("\\\\.\\COM1", kDeviceNameError));
    // None of the attempts left a file or a temporary in the scratch folder.
    EXPECT_EQ(namesIn(base), std::set<std::string>{});
}

TEST_F(WindowsSave, AFileAnotherProgramHoldsIsKept) {
    // Both sharing modes deny writing, so neither lets the save replace the file; a mode of 0
    // denies reading as well.
    for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
        SCOPED_TRACE(sharing);
        writeAll(file("held.bmp"), earlier);
        const HANDLE held = ::CreateFileW(wide(file("held.bmp")).c_str(), GENERIC_READ, sharing,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // The refusal comes out as EBUSY, whose text is the one the WindowsErrors table gives for
        // a sharing violation.
        EXPECT_EQ(messageOf([&] { writeAll(file("held.bmp"), later); }),
                  createError(file("held.bmp"), EBUSY));
        // What the file is stays known, as Windows asks no sharing of a look at it.
        EXPECT_TRUE(statusOf(file("held.bmp")));
        EXPECT_EQ(systemText(EBUSY),
                  "プロセスはファイルにアクセスできません。別のプロセスが使用中です。");
        ::CloseHandle(held);
        // Checked only after the holding handle is closed: the old bytes are intact, and the
        // single name shows that no temporary was left. The next pass of the loop starts again
        // from a fresh save of `earlier`.
        EXPECT_EQ(bytesOf(file("held.bmp")), earlier);
        EXPECT_EQ(namesIn(base), std::set<std::string>{"held.bmp"});
    }
}

TEST_F(WindowsSave, AReadOnlyFileIsKeptAndStaysReadOnly) {
    writeAll(file("read-only.bmp"), earlier);
    const std::wstring path = wide(file("read-only.bmp"));
    // Marking the file read-only makes the save fail with EACCES instead of overwriting it.
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(messageOf([&] { writeAll(file("read-only.bmp"), later); }),
              createError(file("read-only.bmp"), EACCES));
    // The failed save must not have cleared the attribute on its way.
    EXPECT_NE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(bytesOf(file("read-only.bmp")), earlier);
    EXPECT_EQ(namesIn(base), std::set<std::string>{"read-only.bmp"});
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsSave, AReplacedFileKeepsItsAttributesAndANewOneIsNotHidden) {
    writeAll(file("hidden.bmp"), earlier);
    const std::wstring path = wide(file("hidden.bmp"));
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // The test expects the hidden attribute to carry over to whatever replaces the file.
    writeAll(file("hidden.bmp"), later);
    EXPECT_EQ(bytesOf(file("hidden.bmp")), later);
    EXPECT_NE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    // A file with no predecessor gets no hidden attribute, so attributes carry over only when a
    // file is replaced.
    writeAll(file("new.bmp"), later);
    EXPECT_EQ(::GetFileAttributesW(wide(file("new.bmp")).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(namesIn(base), (std::set<std::string>{"hidden.bmp", "new.bmp"}));
}

// The saves take the file out of the system's hands only once it is complete: until then it
// is marked for deletion, which the system carries out whatever ends the process.
TEST_F(WindowsSave, TheNewFileIsMarkedForDeletionUntilItIsComplete) {
    // Static so the lambda can count without capturing anything. It is reset each time because a
    // static keeps its value from one run of the test to the next.
    static int unmarked = 0;
    unmarked = 0;
    file_calls::setFaultHook([](file_calls::Call call) {
        // One Link call is counted for each save. replace saves twice, once to set up and once to
        // replace, so 2 are expected.
        if (call == file_calls::Call::Link) ++unmarked;
        // A default Fault lets the call go ahead, as the expected "(no error)" requires.
        return file_calls::Fault{};
    });
    EXPECT_EQ(replace("marked.bmp"), "(no error)");
    // Removed before the checks, so the hook never stays installed for the tests that follow.
    file_calls::setFaultHook(nullptr);
    EXPECT_EQ(unmarked, 2);
    EXPECT_EQ(bytesOf(file("marked.bmp")), later);
}

TEST_F(WindowsSave, NamesTheAnsiCodePageCannotSpellAreKept) {
    // A long name is cut for the temporary's name: never inside a character.
    std::string longName = "a";
    // Each 画 is three UTF-8 bytes but one UTF-16 unit, so the name is 1 + 120 + 4 = 125 bytes
    // long. Cuts that keep every character whole fall at 1, 4, 7, … bytes.
    for (int i = 0; i < 40; ++i) longName += "画";
    longName += ".bmp";
    for (const std::string& name :
         {std::string("画像.bmp"), std::string("😀.bmp"), std::string("Ünïcödé ĉ.bmp"), longName}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(replace(name), "(no error)");
        EXPECT_EQ(bytesOf(file(name)), later);
        // The buffer is one byte larger than expected, so a read that returned more than the saved
        // bytes would show up in the size.
        std::vector<std::uint8_t> read(later.size() + 1);
        FileByteSource source(file(name));
        // read returns the number of bytes it filled; resizing to that count drops the spare byte.
        read.resize(source.read(read));
        EXPECT_EQ(read, later);
    }
    EXPECT_EQ(namesIn(base),
              (std::set<std::string>{"画像.bmp", "😀.bmp", "Ünïcödé ĉ.bmp", longName}));
    std::set<std::string> listed;
    EXPECT_EQ(listFolder(base, [&](std::string_view name) { listed.emplace(name); }),
              FolderListing::Complete);
    // The program's own listing may report "." and ".."; once they are removed it must match the
    // system's own listing name for name.
    listed.erase(".");
    listed.erase("..");
    EXPECT_EQ(listed, namesIn(base));
}

TEST_F(WindowsSave, APathLongerThanMaxPathIsSavedAndRead) {
    std::string path = base;
    // Each step adds 41 characters; from a 40-character base, nine steps reach 409. The folders
    // are made under "\\?\", because CreateDirectoryW stops at MAX_PATH without that prefix.
    while (path.size() < 400) {
        path += "\\a-folder-of-forty-characters-or-so-xxxxx";
        ASSERT_TRUE(::CreateDirectoryW(wide("\\\\?\\" + path).c_str(), nullptr));
    }
    const std::string target = path + "\\画像.bmp";
    // Measured in UTF-16 units, the unit that MAX_PATH (260) counts.
    ASSERT_GT(wide(target).size(), 260u);
    // The first save creates the file and the second replaces it, so both kinds of save run beyond
    // the limit.
    writeAll(target, earlier);
    writeAll(target, later);
    EXPECT_EQ(bytesOf(target), later);
    EXPECT_EQ(namesIn(path), std::set<std::string>{"画像.bmp"});
    const auto status = statusOf(target);
    ASSERT_TRUE(status);
    // statusOf reaches the long path too, and it reports the replaced length.
    EXPECT_EQ(status->size, later.size());
}

TEST_F(WindowsSave, EverySpellingOfAPathNamesTheSameFile) {
    ASSERT_TRUE(::CreateDirectoryW(wide(file("in")).c_str(), nullptr));
    const std::string target = file("in\\picture.bmp");
    writeAll(target, earlier);
    std::string slashes = target;
    for (char& c : slashes) {
        if (c == '\\') c = '/';
    }
    std::string mixed = base + "/in\\picture.bmp";
    const std::string prefixed = "\\\\?\\" + target;
    const std::string dotted = base + "\\in\\..\\in\\.\\picture.bmp";
    // For each spelling, the file is reset to `earlier` and then saved through that spelling. The
    // target must then hold `later` and the folder only the one name, so no spelling creates a
    // second file or leaves a temporary.
    for (const std::string& spelling : {target, slashes, mixed, prefixed, dotted}) {
        SCOPED_TRACE(spelling);
        ASSERT_TRUE(statusOf(spelling));
        // Equal identities show that statusOf resolves every spelling to the one file.
        EXPECT_EQ(statusOf(spelling)->identity, statusOf(target)->identity);
        writeAll(target, earlier);
        writeAll(spelling, later);
        EXPECT_EQ(bytesOf(target), later);
        EXPECT_EQ(namesIn(base + "\\in"), std::set<std::string>{"picture.bmp"});
    }
    // Relative to the current folder, and to the current folder of a drive.
    std::wstring current(MAX_PATH, L'\0');
    // The current folder belongs to the whole process, so it is recorded here and restored after
    // the relative spellings.
    current.resize(::GetCurrentDirectoryW(MAX_PATH, current.data()));
    ASSERT_TRUE(::SetCurrentDirectoryW(wide(base).c_str()));
    // The drive letter and its colon. A path after them with no leading backslash resolves against
    // that drive's current folder, which SetCurrentDirectoryW has just set to base.
    const std::string drive = base.substr(0, 2);
    for (const std::string& spelling : {std::string("in\\picture.bmp"), drive + "in/picture.bmp"}) {
        SCOPED_TRACE(spelling);
        writeAll(target, earlier);
        writeAll(spelling, later);
        EXPECT_EQ(bytesOf(target), later);
        EXPECT_EQ(namesIn(base + "\\in"), std::set<std::string>{"picture.bmp"});
    }
    ::SetCurrentDirectoryW(current.c_str());
    ASSERT_EQ(base[1], ':') << "a drive-letter path";
    writeAll(file("other.bmp"), later);
    // A different file must give a different identity; otherwise the equal identities above would
    // prove nothing.
    EXPECT_NE(statusOf(file("other.bmp"))->identity, statusOf(target)->identity);
}

TEST_F(WindowsSave, NamesNoWindowsFileHoldsAreRefused) {
    const struct {
        std::string name;
        int error;
    } cases[] = {
        {"a<b.bmp", EINVAL},      {"a|b.bmp", EINVAL},  {"what?.bmp", EINVAL},
        {"a:b.bmp", EINVAL},      {"\x1F.bmp", EINVAL}, {"\xFF\xFE.bmp", EILSEQ},
        {"\xE7\x94.bmp", EILSEQ},
    };
    // Characters Windows reserves in names, and control characters, give EINVAL; byte sequences
    // that are not valid UTF-8 give EILSEQ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf([&] { writeAll(file(c.name), later); }),
                  createError(file(c.name), c.error));
    }
    EXPECT_EQ(namesIn(base), std::set<std::string>{});
}

TEST_F(WindowsSave, ModificationTimesOrderFiles) {
    writeAll(file("older.bmp"), earlier);
    FILETIME past{};
    SYSTEMTIME y2000{2000, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(::SystemTimeToFileTime(&y2000, &past));
    // Opening for attribute writes only is enough for SetFileTime to change the last-write time.
    const HANDLE older = ::CreateFileW(wide(file("older.bmp")).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    // Passing null leaves the creation and last-access times unchanged; only the last-write time,
    // the third argument, is set.
    ASSERT_TRUE(::SetFileTime(older, nullptr, nullptr, &past));
    ::CloseHandle(older);
    writeAll(file("newer.bmp"), later);
    const auto before = statusOf(file("older.bmp"));
    const auto after = statusOf(file("newer.bmp"));
    ASSERT_TRUE(before && after);
    // The moment set above, given as whole seconds in the count the status uses.
    EXPECT_EQ(before->modified.seconds, 946'684'800);
    // Only operator< is needed, to order the two files by their times.
    EXPECT_TRUE(before->modified < after->modified);
    EXPECT_EQ(before->kind, FileKind::Regular);
    EXPECT_EQ(statusOf(base)->kind, FileKind::Folder);
    // A missing file gives an empty result instead of throwing.
    EXPECT_FALSE(statusOf(file("none.bmp")));
}

// Windows' own codes come out in the words the Linux build uses for the same failure.
TEST(WindowsErrors, SpeakTheSameWordsAsOnLinux) {
    const struct {
        unsigned long code;
        const char* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, testing::kFileNotFound},
        {ERROR_PATH_NOT_FOUND, testing::kPathNotFound},
        {ERROR_ACCESS_DENIED, testing::kAccessDenied},
        {ERROR_SHARING_VIOLATION,
         "プロセスはファイルにアクセスできません。別のプロセスが使用中です。"},
        {ERROR_LOCK_VIOLATION,
         "プロセスはファイルにアクセスできません。別のプロセスが使用中です。"},
        {ERROR_DISK_FULL, "ディスクに十分な空き領域がありません。"},
        {ERROR_HANDLE_DISK_FULL, "ディスクに十分な空き領域がありません。"},
        {ERROR_FILENAME_EXCED_RANGE,
         "ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています。"},
        {ERROR_INVALID_NAME,
         "ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています。"},
        {ERROR_WRITE_PROTECT, "メディアは書き込み禁止になっています。"},
        {ERROR_NOT_ENOUGH_MEMORY, "このコマンドを実行するのに十分な記憶域がありません。"},
        {ERROR_OUTOFMEMORY, "このコマンドを実行するのに十分な記憶域がありません。"},
    };
    // Each Windows code goes through errorFromSystem to a portable error and then to that error's
    // text. Codes that map to the same error, such as the two disk-full codes, therefore share one
    // text.
    for (const auto& c : cases) {
        EXPECT_EQ(systemText(file_calls::errorFromSystem(c.code)), c.text) << c.code;
    }
}

}  // namespace
}  // namespace recolor
