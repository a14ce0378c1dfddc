#include "files/file_calls_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <type_traits>
#include <vector>

namespace recolor::file_calls {

static_assert(std::is_same_v<Mode, mode_t> && std::is_same_v<UserId, uid_t> &&
                  std::is_same_v<GroupId, gid_t> && std::is_same_v<Transferred, ssize_t>,
              "file_calls_posix.h spells the system's types as this system has them");

namespace {

template <typename Action>
auto retriedOnInterrupt(Action action) {
    for (;;) {
        const auto result = action();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// Runs the call unless the hook fails it, again while a signal interrupts it; -1 with errno
// set when it fails.
template <typename Result, typename Action>
Result unlessFailed(Call call, Action action) {
    return retriedOnInterrupt([&]() -> Result {
        if (const Fault fault = faultFor(call); fault.error != 0) {
            errno = fault.error;
            return -1;
        }
        return action();
    });
}

// A read or write of `count` bytes, cut to half when the hook asks for a short transfer.
template <typename Transfer>
Transferred transfer(Call call, std::size_t count, Transfer run) {
    return retriedOnInterrupt([&]() -> Transferred {
        const Fault fault = faultFor(call);
        if (fault.error != 0) {
            errno = fault.error;
            return -1;
        }
        return run(fault.shortTransfer && count > 1 ? count / 2 : count);
    });
}

const char* const kOwnDescriptors = "/proc/self/fd";

// An unnamed file is of use only if it can be given a name once it is complete. Its entry under
// /proc always allows that, whereas older kernels link the descriptor itself only for a
// privileged process; without /proc the new file gets a temporary name instead.
bool canNameUnnamedFiles() {
    static const bool possible = ::access(kOwnDescriptors, X_OK) == 0;
    return possible;
}

}  // namespace

int open(const char* path, int flags, Mode mode) {
    return unlessFailed<int>(Call::Open, [&] { return ::open(path, flags, mode); });
}

int openUnnamed(const char* folder, int flags, Mode mode) {
    if (!canNameUnnamedFiles()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = unlessFailed<int>(Call::OpenUnnamed,
                                     [&] { return ::open(folder, flags | O_TMPFILE, mode); });
    // A kernel without O_TMPFILE sees only O_DIRECTORY in it and says the folder is a folder.
    if (fd < 0 && errno == EISDIR) errno = EOPNOTSUPP;
    return fd;
}

Transferred read(int fd, void* buffer, std::size_t count) {
    return transfer(Call::Read, count, [&](std::size_t n) { return ::read(fd, buffer, n); });
}

Transferred readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
    return transfer(Call::Read, count, [&](std::size_t n) {
        return ::pread(fd, buffer, n, static_cast<off_t>(offset));
    });
}

Transferred write(int fd, const void* buffer, std::size_t count) {
    return transfer(Call::Write, count, [&](std::size_t n) { return ::write(fd, buffer, n); });
}

Transferred writeAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset) {
    return transfer(Call::Write, count, [&](std::size_t n) {
        return ::pwrite(fd, buffer, n, static_cast<off_t>(offset));
    });
}

namespace {

// The system's vector of the pieces' first `count` bytes, of as many pieces as one call takes.
template <typename Byte>
std::vector<iovec> vectorOf(std::span<const std::span<Byte>> pieces, std::size_t count) {
    std::vector<iovec> vector;
    for (const std::span<Byte> piece : pieces) {
        if (count == 0 || vector.size() == IOV_MAX) break;
        const std::size_t taken = std::min(count, piece.size());
        // pwritev does not write into its vector's bytes.
        vector.push_back({const_cast<std::uint8_t*>(piece.data()), taken});
        count -= taken;
    }
    return vector;
}

template <typename Byte>
std::size_t totalOf(std::span<const std::span<Byte>> pieces) {
    std::size_t total = 0;
    for (const std::span<Byte> piece : pieces) total += piece.size();
    return total;
}

}  // namespace

Transferred readAtPieces(int fd, std::span<const std::span<std::uint8_t>> pieces,
                         std::uint64_t offset) {
    return transfer(Call::Read, totalOf(pieces), [&](std::size_t n) {
        const std::vector<iovec> vector = vectorOf(pieces, n);
        return ::preadv(fd, vector.data(), static_cast<int>(vector.size()),
                        static_cast<off_t>(offset));
    });
}

Transferred writeAtPieces(int fd, std::span<const std::span<const std::uint8_t>> pieces,
                          std::uint64_t offset) {
    return transfer(Call::Write, totalOf(pieces), [&](std::size_t n) {
        const std::vector<iovec> vector = vectorOf(pieces, n);
        return ::pwritev(fd, vector.data(), static_cast<int>(vector.size()),
                         static_cast<off_t>(offset));
    });
}

int fsync(int fd) {
    return unlessFailed<int>(Call::Fsync, [&] { return ::fsync(fd); });
}

int close(int fd) {
    if (const Fault fault = faultFor(Call::Close); fault.error != 0) {
        // The descriptor is gone all the same, as Linux releases it even when close fails.
        ::close(fd);
        errno = fault.error;
        return -1;
    }
    return ::close(fd);
}

int fstat(int fd, struct stat* status) {
    return unlessFailed<int>(Call::Fstat, [&] { return ::fstat(fd, status); });
}

int stat(const char* path, struct stat* status) {
    return unlessFailed<int>(Call::Stat, [&] { return ::stat(path, status); });
}

int lstat(const char* path, struct stat* status) {
    return unlessFailed<int>(Call::Lstat, [&] { return ::lstat(path, status); });
}

Transferred readlink(const char* path, char* buffer, std::size_t size) {
    return unlessFailed<Transferred>(Call::Readlink,
                                     [&] { return ::readlink(path, buffer, size); });
}

int access(const char* path, int mode) {
    return unlessFailed<int>(Call::Access,
                             [&] { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); });
}

int fchmod(int fd, Mode mode) {
    return unlessFailed<int>(Call::Fchmod, [&] { return ::fchmod(fd, mode); });
}

int fchown(int fd, UserId owner, GroupId group) {
    return unlessFailed<int>(Call::Fchown, [&] { return ::fchown(fd, owner, group); });
}

int linkUnnamed(int fd, const char* path) {
    return unlessFailed<int>(Call::Link, [&] {
        // Linking the descriptor itself needs a privilege; its entry under /proc does not.
        if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT) return -1;
        const std::string self = std::string(kOwnDescriptors) + "/" + std::to_string(fd);
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
    });
}

int rename(const char* from, const char* to) {
    return unlessFailed<int>(Call::Rename, [&] { return ::rename(from, to); });
}

int unlink(const char* path) {
    return unlessFailed<int>(Call::Unlink, [&] { return ::unlink(path); });
}

int tryLock(int fd, bool exclusive) {
    return unlessFailed<int>(Call::Lock, [&] {
        struct flock lock {};
        lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;  // from the start, l_len 0: to the end, however it grows
        const int result = ::fcntl(fd, F_OFD_SETLK, &lock);
        // POSIX allows either for a lock held elsewhere.
        if (result != 0 && errno == EACCES) errno = EAGAIN;
        return result;
    });
}

int duplicate(int fd) {
    return unlessFailed<int>(Call::Duplicate, [&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); });
}

int mkdir(const char* path, Mode mode) {
    return unlessFailed<int>(Call::Mkdir, [&] { return ::mkdir(path, mode); });
}

}  // namespace recolor::file_calls
