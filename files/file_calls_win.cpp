/*
 * Carries the file layer's Win32 calls, each asking the fault hook first through unlessFailed,
 * which sets errno either from the hook or, through errorFromSystem, from GetLastError.
 * CreateFileW, flushes and transfers are also wrapped in retriedOnInterrupt, so an EINTR that the
 * hook injects repeats them. systemPath turns a UTF-8 path into the wide form every path call here
 * takes: it converts the text, turns slashes into backslashes and checks each name. It then makes
 * the path absolute with GetFullPathNameW, adds the "\\?\" or "\\?\UNC\" prefix and checks the
 * names again. Reads and writes move at most MAXDWORD bytes a call and report the count through an
 * out parameter.
 */
#include "files/file_calls_win.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <type_traits>

#include "files/paths.h"
#include "files/system_messages.h"

namespace recolor::file_calls {

static_assert(std::is_same_v<Handle, HANDLE> && std::is_same_v<Flags, DWORD> &&
                  std::is_same_v<Attributes, DWORD>,
              "file_calls_win.h spells the system's types as this system has them");
// A FileHandle without a file holds -1, which is INVALID_HANDLE_VALUE, what CreateFileW
// gives when it fails.

int errorFromSystem(unsigned long systemError) {
    // Several Win32 codes fold into one errno value. Every path-not-found kind reads as ENOTDIR,
    // not ENOENT, and sharing and lock clashes read as EBUSY. Any code not listed, ERROR_SEEK for
    // one, becomes EIO.
    switch (systemError) {
        case ERROR_FILE_NOT_FOUND:
            return ENOENT;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_ACCESS_DENIED:
        case ERROR_DELETE_PENDING:
        case ERROR_CANNOT_MAKE:
            return EACCES;
        case ERROR_PRIVILEGE_NOT_HELD:
            return EPERM;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
        case ERROR_USER_MAPPED_FILE:
            return EBUSY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_NO_UNICODE_TRANSLATION:
            return EILSEQ;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
            return ENOMEM;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return EOPNOTSUPP;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        default:
            return EIO;
    }
}

namespace {

// GetLastError must be read straight after the failing call, before another Win32 call can reset
// it.
void setErrnoFromSystem() { errno = errorFromSystem(::GetLastError()); }

// Runs the call unless the hook fails it; `failed` when it fails, with errno set.
template <typename Result, typename Action>
Result unlessFailed(Call call, Result failed, Action action) {
    // The hook's fault comes before the system is touched, so the action never runs for an
    // injected failure.
    if (const Fault fault = faultFor(call); fault.error != 0) {
        errno = fault.error;
        return failed;
    }
    const Result result = action();
    // Only the `failed` value reads GetLastError, so a success leaves errno alone. For BOOL calls
    // that value is FALSE; for CreateFileW it is INVALID_HANDLE_VALUE.
    if (result == failed) setErrnoFromSystem();
    return result;
}

// Windows interrupts no call, but the hook may, as POSIX does: they are carried on alike.
template <typename Result, typename Action>
Result retriedOnInterrupt(Result failed, Action action) {
    // The result is tested first, as errno may still hold an old EINTR after a success.
    for (;;) {
        const Result result = action();
        if (result != failed || errno != EINTR) return result;
    }
}

// A read or write of `count` bytes, cut to half when the hook asks for a short transfer.
template <typename Transfer>
bool transfer(Call call, std::size_t count, std::size_t& done, Transfer run) {
    // The hook is asked again on every retry, so a test can fail the first attempt with EINTR and
    // let the next one through. With a short transfer, a count of 10 asks for 5, while a count of
    // 1 stays 1 so that no call asks for 0 bytes. `done` is set only on success.
    return retriedOnInterrupt(false, [&] {
        const Fault fault = faultFor(call);
        if (fault.error != 0) {
            errno = fault.error;
            return false;
        }
        const std::size_t asked = fault.shortTransfer && count > 1 ? count / 2 : count;
        DWORD moved = 0;
        if (!run(static_cast<DWORD>(std::min<std::size_t>(asked, MAXDWORD)), moved)) {
            return false;
        }
        done = moved;
        return true;
    });
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// With marker '?' this matches "\\?\", with '.' it matches "\\.\"; the separators may be either
// slash.
bool startsWithPrefix(std::wstring_view path, wchar_t marker) {
    return path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && path[2] == marker &&
           isSeparator(path[3]);
}

bool isDrive(std::wstring_view path) {
    return path.size() >= 2 && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// Past `parts` names and their separators from `at`.
std::size_t pastParts(std::wstring_view path, std::size_t at, int parts) {
    // Only backslashes end a name, which is why systemPath turns slashes into backslashes first.
    // From 2 in "\\server\share\a", two parts pass "server\" and "share\" to 15, the index of "a".
    // With too few names the result is the path's size.
    for (int part = 0; part < parts && at < path.size(); ++part) {
        const std::size_t end = path.find(L'\\', at);
        at = end == std::wstring_view::npos ? path.size() : end + 1;
    }
    return at;
}

// Where the folders and the name of a full path start: after "\\?\C:\", "\\?\UNC\server\share\".
std::size_t rootLength(std::wstring_view path) {
    std::size_t at = 0;
    // For "\\?\UNC\server\share\x" the root ends past the server and the share. A prefixed path
    // without a drive letter takes its first name as its root.
    if (startsWithPrefix(path, L'?')) {
        at = 4;
        const std::wstring_view rest = path.substr(at);
        if (rest.size() >= 4 && (rest.substr(0, 3) == L"UNC" || rest.substr(0, 3) == L"unc") &&
            rest[3] == L'\\') {
            return pastParts(path, at + 4, 2);
        }
        if (!isDrive(rest)) return pastParts(path, at, 1);
    } else if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        // A UNC path without the prefix also has its server and its share as its root.
        return pastParts(path, 2, 2);
    }
    // For "\\?\C:\a", `at` goes from 4 to 6 past the drive, then to 7 past the backslash.
    if (isDrive(path.substr(at))) at += 2;
    if (at < path.size() && path[at] == L'\\') ++at;
    return at;
}

// 0 when every name on the path is one Windows allows for a file.
int checkNames(std::wstring_view path) {
    // Checking starts after the root, so the drive's colon and the prefix's '?' are not refused.
    std::size_t at = rootLength(path);
    while (at < path.size()) {
        const std::size_t end = std::min(path.find(L'\\', at), path.size());
        const std::wstring_view name = path.substr(at, end - at);
        for (const wchar_t c : name) {
            // A colon would name a stream of the file before it.
            if (c < 32 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) {
                return EINVAL;
            }
        }
        std::string utf8;
        if (!utf8FromWide(name, utf8)) return EILSEQ;
        // A name that isWindowsDeviceName matches gives kDeviceNameError. A name holding a lone
        // surrogate has already failed the conversion above with EILSEQ.
        if (isWindowsDeviceName(utf8)) return kDeviceNameError;
        at = end + 1;
    }
    return 0;
}

// The longest path Win32 takes, in UTF-16 units.
constexpr std::size_t kLongestPath = 32767;

int fullPath(const std::wstring& path, std::wstring& full) {
    // A first call with size 0 returns the size needed, counting the terminating null; a later
    // call returns the length without it. A length below the size therefore means the path fit.
    // Example: "C:\a" needs 5 and returns 4.
    DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    for (int attempt = 0; attempt < 3 && size != 0; ++attempt) {
        full.assign(size, L'\0');
        const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
        if (length < size) {
            // The resize drops the terminating null written into the last unit.
            full.resize(length);
            return length == 0 ? errorFromSystem(::GetLastError()) : 0;
        }
        size = length;  // the current folder changed in between
    }
    // A size still growing after three tries gives ENAMETOOLONG; a size of 0 is a failure read
    // from GetLastError.
    return size == 0 ? errorFromSystem(::GetLastError()) : ENAMETOOLONG;
}

}  // namespace

bool utf8FromWide(std::wstring_view wide, std::string& utf8) {
    utf8.clear();
    // An empty text is handled here, as WideCharToMultiByte returns 0 for it, which would read as
    // a failure.
    if (wide.empty()) return true;
    // The limit keeps the unit count, and the UTF-8 size at up to three bytes a unit, within the
    // int that the call takes.
    if (wide.size() > INT_MAX / 4) return false;
    const int length = static_cast<int>(wide.size());
    // WC_ERR_INVALID_CHARS makes a lone surrogate fail rather than become a replacement character.
    // This first call only measures.
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length,
                                           nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    utf8.resize(static_cast<std::size_t>(size));
    return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(),
                                 size, nullptr, nullptr) == size;
}

int systemPath(std::string_view path, std::wstring& wide) {
    // An empty path gives ENOENT, as a POSIX open of "" does.
    if (path.empty()) return ENOENT;
    // A null byte would cut the path short at the Win32 call.
    if (path.find('\0') != std::string_view::npos) return EINVAL;
    // Each UTF-16 unit comes from at most three UTF-8 bytes, so more than kLongestPath * 3 bytes
    // cannot fit. The check also keeps the length within an int.
    if (path.size() > kLongestPath * 3) return ENAMETOOLONG;
    const int length = static_cast<int>(path.size());
    const int size =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
    // MB_ERR_INVALID_CHARS makes bytes that are not UTF-8 fail rather than become replacement
    // characters.
    if (size <= 0) return EILSEQ;
    std::wstring given(static_cast<std::size_t>(size), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, given.data(),
                              size) != size) {
        return EILSEQ;
    }
    // Slashes are replaced before any prefix test, so "//?/C:/x" counts as prefixed.
    for (wchar_t& c : given) {
        if (c == L'/') c = L'\\';
    }
    // The device namespace holds devices, not files; a drive there is a drive.
    if (startsWithPrefix(given, L'.')) {
        // "\\.\C:\x" becomes "\\?\C:\x"; every other path in the device namespace is refused.
        if (!isDrive(std::wstring_view(given).substr(4))) return kDeviceNameError;
        given[2] = L'?';
    }
    // A prefixed path is taken as it stands, with no GetFullPathNameW; only the name check below
    // applies to it.
    if (startsWithPrefix(given, L'?')) {
        wide = std::move(given);
    } else {
        // A device's name is caught before Windows turns the path into the device's.
        if (const int error = checkNames(given); error != 0) return error;
        std::wstring full;
        if (const int error = fullPath(given, full); error != 0) return error;
        // A full path that came out in the device namespace is refused as well.
        if (startsWithPrefix(full, L'.')) return kDeviceNameError;
        // "\\server\share\x" becomes "\\?\UNC\server\share\x", losing its two leading backslashes;
        // "C:\x" becomes "\\?\C:\x".
        if (full.starts_with(L"\\\\")) {
            wide = L"\\\\?\\UNC\\" + full.substr(2);
        } else {
            wide = L"\\\\?\\" + full;
        }
    }
    // This second check covers both prefixed input and the names that GetFullPathNameW produced.
    if (const int error = checkNames(wide); error != 0) return error;
    return wide.size() > kLongestPath ? ENAMETOOLONG : 0;
}

Handle createFile(const std::wstring& path, Flags access, Flags share, Flags disposition,
                  Flags flagsAndAttributes, Call call) {
    // The hook sits inside the retry, so an injected EINTR repeats both the hook and CreateFileW.
    // `call` lets OpenUnnamed and Access go through the same path.
    return retriedOnInterrupt(INVALID_HANDLE_VALUE, [&] {
        return unlessFailed(call, INVALID_HANDLE_VALUE, [&] {
            return ::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                 flagsAndAttributes, nullptr);
        });
    });
}

// CREATE_NEW fails when the name exists, so an existing file is never marked. Setting the deletion
// mark needs the DELETE access asked for here. If marking fails, the handle is still returned,
// with `marked` false and errno unchanged.
Handle createDeletedOnClose(const std::wstring& path, Flags flagsAndAttributes, bool& marked) {
    // Others may remove it too (the console's interrupt handler), never open it.
    const HANDLE file = createFile(path, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, CREATE_NEW,
                                   flagsAndAttributes, Call::OpenUnnamed);
    FILE_DISPOSITION_INFO disposition{TRUE};
    marked = file != INVALID_HANDLE_VALUE &&
             ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                          sizeof disposition) != FALSE;
    return file;
}

bool keepFile(Handle file) {
    // Clearing the mark stands for Link in the hook. It needs the DELETE access that
    // createDeletedOnClose opened with.
    return unlessFailed(Call::Link, FALSE, [&] {
               FILE_DISPOSITION_INFO disposition{FALSE};
               return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                                   sizeof disposition);
           }) != FALSE;
}

bool read(Handle file, void* buffer, std::size_t count, std::size_t& got) {
    return transfer(Call::Read, count, got, [&](DWORD asked, DWORD& moved) {
        // A broken pipe or end of file counts as success with `got` 0, the POSIX way of saying the
        // end.
        if (::ReadFile(file, buffer, asked, &moved, nullptr)) return true;
        const DWORD error = ::GetLastError();
        // The writer of a pipe closed it: the stream's end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            moved = 0;
            return true;
        }
        // errno is set here because transfer does not read GetLastError.
        errno = errorFromSystem(error);
        return false;
    });
}

bool readAt(Handle file, void* buffer, std::size_t count, std::uint64_t offset, std::size_t& got) {
    return transfer(Call::Read, count, got, [&](DWORD asked, DWORD& moved) {
        OVERLAPPED at{};
        // Offset 0x100000010 splits into Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        if (::ReadFile(file, buffer, asked, &moved, &at)) return true;
        const DWORD error = ::GetLastError();
        // On a synchronous handle, a read at or past the end fails with ERROR_HANDLE_EOF; it is
        // turned into 0 bytes.
        if (error == ERROR_HANDLE_EOF) {
            moved = 0;
            return true;
        }
        errno = errorFromSystem(error);
        return false;
    });
}

bool write(Handle file, const void* buffer, std::size_t count, std::size_t& written) {
    return transfer(Call::Write, count, written, [&](DWORD asked, DWORD& moved) {
        if (::WriteFile(file, buffer, asked, &moved, nullptr)) return true;
        setErrnoFromSystem();
        return false;
    });
}

bool writeAt(Handle file, const void* buffer, std::size_t count, std::uint64_t offset,
             std::size_t& written) {
    return transfer(Call::Write, count, written, [&](DWORD asked, DWORD& moved) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        if (::WriteFile(file, buffer, asked, &moved, &at)) return true;
        setErrnoFromSystem();
        return false;
    });
}

bool flush(Handle file) {
    return retriedOnInterrupt(FALSE, [&] {
               return unlessFailed(Call::Fsync, FALSE, [&] { return ::FlushFileBuffers(file); });
           }) != FALSE;
}

bool close(Handle file) {
    if (const Fault fault = faultFor(Call::Close); fault.error != 0) {
        // The handle is gone all the same, as after a failed close on Linux.
        ::CloseHandle(file);
        errno = fault.error;
        return false;
    }
    // A real failure is not retried, as CloseHandle has been called.
    if (::CloseHandle(file)) return true;
    setErrnoFromSystem();
    return false;
}

bool factsOf(Handle file, FileFacts& facts) {
    return unlessFailed(Call::Fstat, FALSE, [&]() -> BOOL {
               facts = {};
               ::SetLastError(NO_ERROR);
               const DWORD type = ::GetFileType(file);
               if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return FALSE;
               // A pipe or device succeeds with every fact zero and `disk` false.
               if (type != FILE_TYPE_DISK) return TRUE;
               BY_HANDLE_FILE_INFORMATION information{};
               if (!::GetFileInformationByHandle(file, &information)) return FALSE;
               facts.disk = true;
               facts.attributes = information.dwFileAttributes;
               // The high half is shifted by 32 and joined to the low half: high 1, low 5 gives
               // 4294967301.
               facts.size =
                   (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
               facts.modified = (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                information.ftLastWriteTime.dwLowDateTime;
               // The volume serial and the file index together name one file, as st_dev and st_ino
               // do.
               facts.volume = information.dwVolumeSerialNumber;
               facts.index =
                   (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
               return TRUE;
           }) != FALSE;
}

bool attributesOf(const std::wstring& path, Attributes& attributes) {
    // INVALID_FILE_ATTRIBUTES is the failure value, so unlessFailed sets errno from GetLastError
    // for it.
    attributes = unlessFailed(Call::Lstat, INVALID_FILE_ATTRIBUTES,
                              [&] { return ::GetFileAttributesW(path.c_str()); });
    return attributes != INVALID_FILE_ATTRIBUTES;
}

bool setAttributes(Handle file, Attributes attributes) {
    return unlessFailed(Call::Fchmod, FALSE, [&] {
               FILE_BASIC_INFO basic{};  // times of 0 stay as they are
               basic.FileAttributes = attributes;
               return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
           }) != FALSE;
}

bool moveReplacing(const std::wstring& from, const std::wstring& to) {
    return unlessFailed(Call::Rename, FALSE, [&] {
               return ::MoveFileExW(from.c_str(), to.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
           }) != FALSE;
}

bool removeFile(const std::wstring& path) {
    return unlessFailed(Call::Unlink, FALSE, [&] { return ::DeleteFileW(path.c_str()); }) != FALSE;
}

}  // namespace recolor::file_calls
