#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// The system calls through which the file layer touches files. Each one passes a fault hook
// first, so that a test can make any call fail with a real error and see that nothing is
// lost. Open, read, write and fsync are retried when a signal interrupts them.
namespace recolor::file_calls {

enum class Call {
    Open,
    OpenUnnamed,  // a file created without a name (O_TMPFILE)
    Read,
    Write,
    Fsync,
    Close,
    Fstat,
    Stat,
    Lstat,
    Readlink,
    Access,
    Fchmod,
    Fchown,
    Link,
    Rename,
    Unlink,
};

// What a fault hook asks for: nothing, a failure with `error`, or (for a read or a write)
// a transfer of fewer bytes than were asked for.
struct Fault {
    int error = 0;
    bool shortTransfer = false;
};

// Called before every call above. Tests only; nullptr (the default) injects nothing.
using FaultHook = Fault (*)(Call);
void setFaultHook(FaultHook hook);

int open(const char* path, int flags, mode_t mode = 0);
// A file in `folder` without a name; fails with EOPNOTSUPP where the file system refuses it.
int openUnnamed(const char* folder, int flags, mode_t mode);
ssize_t read(int fd, void* buffer, std::size_t count);
ssize_t write(int fd, const void* buffer, std::size_t count);
int fsync(int fd);
int close(int fd);
int fstat(int fd, struct stat* status);
int stat(const char* path, struct stat* status);
int lstat(const char* path, struct stat* status);
ssize_t readlink(const char* path, char* buffer, std::size_t size);
int access(const char* path, int mode);  // for the effective user, as faccessat(AT_EACCESS)
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
// Gives the unnamed file open as `fd` the name `path`.
int linkUnnamed(int fd, const char* path);
int rename(const char* from, const char* to);
int unlink(const char* path);

}  // namespace recolor::file_calls
