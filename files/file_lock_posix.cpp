#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_calls_posix.h"
#include "files/file_lock.h"

namespace recolor {
namespace {

// A pipe, a terminal or /dev/null is neither locked nor emptied: each writer's bytes go on
// through it, as they would to any stream.
bool isRegular(int fd) {
    struct stat status {};
    return file_calls::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

LockedFile openLockedToWrite(const std::string& path, bool create) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    LockedFile opened{FileHandle(file_calls::open(path.c_str(), flags, 0666))};
    if (!opened.file.valid()) {
        opened.error = errno;
        return opened;
    }
    if (!isRegular(file_calls::descriptorOf(opened.file))) return opened;
    // flock() rather than fcntl()'s locks, which any close of the same file by this process
    // would drop; Linux carries it to an NFS server as a lock of the whole file.
    int result = 0;
    do {
        result = ::flock(file_calls::descriptorOf(opened.file), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno == EWOULDBLOCK) {
        opened.heldElsewhere = true;
        opened.file = FileHandle();
    }
    // Any other failure is a file system without locks (ENOLCK, EOPNOTSUPP, ENOSYS).
    return opened;
}

int emptyFile(const FileHandle& file) {
    const int fd = file_calls::descriptorOf(file);
    if (!isRegular(fd)) return 0;
    int result = 0;
    do {
        result = ::ftruncate(fd, 0);
    } while (result != 0 && errno == EINTR);
    if (result != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return errno;
    return 0;
}

}  // namespace recolor
