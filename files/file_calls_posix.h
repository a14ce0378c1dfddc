#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "files/file_calls.h"
#include "files/file_handle.h"

// The POSIX calls through which the file layer's *_posix.cpp files touch files, and only they
// include this. Each one passes the fault hook first. Every one but close is retried when a
// signal interrupts it (a slow or network file system lets a signal interrupt even a stat);
// close is not, as Linux has released the descriptor whatever it returns. The system's types are
// spelt out here so that no system header is needed; file_calls_posix.cpp checks that they match.
struct stat;

namespace recolor::file_calls {

using Mode = unsigned int;           // mode_t
using UserId = unsigned int;         // uid_t
using GroupId = unsigned int;        // gid_t
using Transferred = std::ptrdiff_t;  // ssize_t

inline int descriptorOf(const FileHandle& file) { return static_cast<int>(file.native()); }

int open(const char* path, int flags, Mode mode = 0);
// A file in `folder` without a name; fails with EOPNOTSUPP where the file system refuses it.
int openUnnamed(const char* folder, int flags, Mode mode);
Transferred read(int fd, void* buffer, std::size_t count);
Transferred readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);  // pread
// preadv and pwritev: the pieces one after the other, as one span from `offset`.
Transferred readAtPieces(int fd, std::span<const std::span<std::uint8_t>> pieces,
                         std::uint64_t offset);
Transferred writeAtPieces(int fd, std::span<const std::span<const std::uint8_t>> pieces,
                          std::uint64_t offset);
Transferred write(int fd, const void* buffer, std::size_t count);
Transferred writeAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset);  // pwrite
int fsync(int fd);
int close(int fd);
int fstat(int fd, struct stat* status);
int stat(const char* path, struct stat* status);
int lstat(const char* path, struct stat* status);
Transferred readlink(const char* path, char* buffer, std::size_t size);
int access(const char* path, int mode);  // for the effective user, as faccessat(AT_EACCESS)
int fchmod(int fd, Mode mode);
int fchown(int fd, UserId owner, GroupId group);
// Gives the unnamed file open as `fd` the name `path`.
int linkUnnamed(int fd, const char* path);
int rename(const char* from, const char* to);
int unlink(const char* path);
// Locks the whole file open as `fd` for writing (`exclusive`, the descriptor open to write) or
// for reading, without waiting: EAGAIN when another open file holds a lock against it. The
// lock belongs to the open file, not to the process, so that two opens in one process exclude
// each other too, and it ends when the last descriptor for that open file is closed.
int tryLock(int fd, bool exclusive);
// A second descriptor for the open file `fd`, closed on exec.
int duplicate(int fd);
int mkdir(const char* path, Mode mode);

}  // namespace recolor::file_calls
