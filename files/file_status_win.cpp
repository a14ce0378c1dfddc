#include <windows.h>

#include "files/file_calls_win.h"
#include "files/file_status.h"

namespace recolor {
namespace {

// 1601-01-01 to 1970-01-01 in the 100 ns ticks of a FILETIME.
constexpr std::int64_t kTicksBefore1970 = 116'444'736'000'000'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

FileTime timeOf(std::uint64_t ticks) {
    const std::int64_t since1970 = static_cast<std::int64_t>(ticks) - kTicksBefore1970;
    std::int64_t seconds = since1970 / kTicksPerSecond;
    std::int64_t rest = since1970 % kTicksPerSecond;
    if (rest < 0) {  // before 1970: the seconds round down, the part of one stays positive
        --seconds;
        rest += kTicksPerSecond;
    }
    return {seconds, rest * 100};
}

}  // namespace

std::optional<FileStatus> statusOf(const std::string& path) {
    std::wstring wide;
    if (file_calls::systemPath(path, wide) != 0) return std::nullopt;
    // Reading attributes conflicts with no program's sharing; the handle gives what tells one
    // file from another, which a path's attributes alone do not. Links are followed.
    const HANDLE handle = ::CreateFileW(
        wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const DWORD type = ::GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information) != FALSE;
    ::CloseHandle(handle);
    if (!known) return std::nullopt;
    FileStatus facts;
    const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.kind = folder                   ? FileKind::Folder
                 : type == FILE_TYPE_DISK ? FileKind::Regular
                                          : FileKind::Other;
    facts.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    facts.modified = timeOf((std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                            information.ftLastWriteTime.dwLowDateTime);
    facts.identity = {
        information.dwVolumeSerialNumber,
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
    return facts;
}

}  // namespace recolor
