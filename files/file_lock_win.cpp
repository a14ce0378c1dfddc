#include <windows.h>

#include <cerrno>

#include "files/file_calls_win.h"
#include "files/file_lock.h"

namespace recolor {
namespace {

// Windows' locks keep other handles from the bytes locked, readers included: the lock is
// taken on one byte far beyond any report's end, which every writer locks alike, so that the
// file itself stays readable while it is written.
constexpr DWORD kLockedByteHigh = 0x7FFFFFFF;
constexpr DWORD kLockedByteLow = 0xFFFFFFFF;

// A pipe or a device is neither locked nor emptied: each writer's bytes go on through it.
bool isOnDisk(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

LockedFile openLockedToWrite(const std::string& path, bool create) {
    std::wstring wide;
    if (const int error = file_calls::systemPath(path, wide); error != 0) {
        return {FileHandle(), error};
    }
    const HANDLE handle = file_calls::createFile(
        wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    LockedFile opened{FileHandle(file_calls::nativeOf(handle))};
    if (!opened.file.valid()) {
        opened.error = errno != 0 ? errno : EIO;
        return opened;
    }
    if (!isOnDisk(handle)) return opened;
    OVERLAPPED where{};
    where.Offset = kLockedByteLow;
    where.OffsetHigh = kLockedByteHigh;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &where)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            opened.heldElsewhere = true;
            opened.file = FileHandle();
        }
        // Any other failure is a file system without locks.
    }
    return opened;
}

int emptyFile(const FileHandle& file) {
    const HANDLE handle = file_calls::handleOf(file);
    if (!isOnDisk(handle)) return 0;
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
        return file_calls::errorFromSystem(::GetLastError());
    }
    return 0;
}

}  // namespace recolor
