#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_calls.h"
#include "files/file_handle.h"

// The Win32 calls through which the file layer's *_win.cpp files touch files, and only they
// include this. Each passes the fault hook first as the nearest POSIX call of file_calls.h, so
// that the same fault tests walk the Windows saves and loads:
//   Open         CreateFileW              OpenUnnamed  CreateFileW, marked for deletion
//   Read, Write  ReadFile, WriteFile      Fsync        FlushFileBuffers
//   Close        CloseHandle              Fstat        GetFileInformationByHandle
//   Lstat        GetFileAttributesW       Access       CreateFileW of the target, to write it
//   Fchmod       the file's attributes    Link         the deletion mark taken off
//   Rename       MoveFileExW              Unlink       DeleteFileW
// (Stat, Readlink, Fchown, Lock and Duplicate have no Windows call.) On failure each leaves the
// error in errno as <cerrno> names it, so that the same messages come out as on Linux; an
// interruption that the hook injects is carried on as on Linux, though Windows itself
// interrupts no call. The system's types are spelt out here so that no system header is
// needed; file_calls_win.cpp checks that they match.
namespace recolor::file_calls {

using Handle = void*;              // HANDLE
using Flags = unsigned long;       // DWORD
using Attributes = unsigned long;  // DWORD: FILE_ATTRIBUTE_*

inline Handle handleOf(const FileHandle& file) { return reinterpret_cast<Handle>(file.native()); }
inline NativeFile nativeOf(Handle handle) { return reinterpret_cast<NativeFile>(handle); }

// The errno value for a Win32 error code (GetLastError()); EIO for one without a counterpart.
int errorFromSystem(unsigned long systemError);

// A UTF-8 path as the wide one Win32 takes: made absolute, "/" turned into "\", and prefixed
// with "\\?\" so that no MAX_PATH limit applies. 0, or the error: ENOENT for an empty path,
// EILSEQ for bytes that are not UTF-8, EINVAL for a character no Windows name holds,
// kDeviceNameError for a device's name, ENAMETOOLONG beyond what Windows takes.
int systemPath(std::string_view path, std::wstring& wide);
// Wide text as UTF-8; false for a lone surrogate, which UTF-8 cannot hold.
bool utf8FromWide(std::wstring_view wide, std::string& utf8);

// CreateFileW; the invalid handle (-1) when it fails.
Handle createFile(const std::wstring& path, Flags access, Flags share, Flags disposition,
                  Flags flagsAndAttributes, Call call = Call::Open);
// A new file that the system removes when its last handle closes, whatever ends the process
// (it is marked for deletion once created): the nearest Windows has to a file without a
// name. `marked` is false where the file system does not mark files so: the file is then an
// ordinary new one. The hook's EOPNOTSUPP stands for that refusal, before any file is made.
Handle createDeletedOnClose(const std::wstring& path, Flags flagsAndAttributes, bool& marked);
// Unmarks the file made by createDeletedOnClose(), which then stays.
bool keepFile(Handle file);

bool read(Handle file, void* buffer, std::size_t count, std::size_t& got);
// With an OVERLAPPED offset, on a handle opened for synchronous reads.
bool readAt(Handle file, void* buffer, std::size_t count, std::uint64_t offset, std::size_t& got);
bool write(Handle file, const void* buffer, std::size_t count, std::size_t& written);
bool writeAt(Handle file, const void* buffer, std::size_t count, std::uint64_t offset,
             std::size_t& written);
bool flush(Handle file);
bool close(Handle file);

struct FileFacts {
    Attributes attributes = 0;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // FILETIME: 100 ns since 1601
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool disk = false;  // a file on a disk, not a pipe or a device
};
// GetFileType and GetFileInformationByHandle, as fstat.
bool factsOf(Handle file, FileFacts& facts);
// GetFileAttributesW, as lstat: a link's own attributes.
bool attributesOf(const std::wstring& path, Attributes& attributes);
// SetFileInformationByHandle's basic information, as fchmod.
bool setAttributes(Handle file, Attributes attributes);
// MoveFileExW replacing the target, through to the disk before it returns.
bool moveReplacing(const std::wstring& from, const std::wstring& to);
bool removeFile(const std::wstring& path);

}  // namespace recolor::file_calls
