/*
 * Carries out file_handle.h on POSIX systems with plain descriptors, each call going through the
 * file_calls functions. A read makes one system call of at most kLargestTransfer bytes and may
 * return fewer, leaving the looping to callers such as FileByteSource; a write loops until every
 * byte is taken or the system fails. Failures come back as the errno value read right after the
 * failing call.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "files/byte_stream.h"
#include "files/file_calls_posix.h"
#include "files/file_handle.h"

namespace recolor {

bool FileHandle::close() {
    if (!valid()) return true;
    // Linux releases the descriptor even when close fails, so it is never retried.
    const int result = file_calls::close(static_cast<int>(std::exchange(native_, kNoNativeFile)));
    // EINTR counts as closed; any other failure, such as a late write error, gives false. native_
    // is cleared before the call, so a second close() finds nothing to close.
    return result == 0 || errno == EINTR;
}

namespace {

// Reads and writes are split so that one call never asks for more than Linux hands over.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// errno is read at once, while it still holds the open's failure; a valid descriptor keeps error
// at 0.
OpenedFile openedOrError(int fd) {
    OpenedFile opened{FileHandle(fd)};
    if (!opened.file.valid()) opened.error = errno;
    return opened;
}

bool writeAllTo(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write moves done on by what was taken and sends the rest, so 3 GiB goes out in
        // at least three calls of at most 1 GiB. A result of 0 or less ends with false, so a write
        // that takes nothing cannot loop forever.
        const std::size_t piece = std::min(bytes.size() - done, kLargestTransfer);
        const file_calls::Transferred written = file_calls::write(fd, bytes.data() + done, piece);
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

OpenedFile openToRead(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts; O_NOCTTY keeps a
    // terminal opened by path from becoming the controlling terminal.
    return openedOrError(file_calls::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

// F_DUPFD_CLOEXEC gives a new close-on-exec descriptor on the same input, so closing the handle
// leaves descriptor 0 open.
OpenedFile openStandardInput() { return openedOrError(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)); }

int factsOf(const FileHandle& file, OpenFileFacts& facts) {
    struct stat status {};
    if (file_calls::fstat(file_calls::descriptorOf(file), &status) != 0) return errno;
    facts.folder = S_ISDIR(status.st_mode);
    // Pipes and devices give no size, and some files of the system's own report 0.
    facts.length.reset();
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        facts.length = static_cast<std::uint64_t>(status.st_size);
    }
    return 0;
}

int readSome(const FileHandle& file, std::span<std::uint8_t> target, std::size_t& got) {
    const std::size_t piece = std::min(target.size(), kLargestTransfer);
    const file_calls::Transferred read =
        file_calls::read(file_calls::descriptorOf(file), target.data(), piece);
    // A negative result with errno 0 reports EIO, so a failure never reads as success; got is set
    // only on success.
    if (read < 0) return errno != 0 ? errno : EIO;
    got = static_cast<std::size_t>(read);
    return 0;
}

int readSomeAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> target,
               std::size_t& got) {
    const std::size_t piece = std::min(target.size(), kLargestTransfer);
    const file_calls::Transferred read =
        file_calls::readAt(file_calls::descriptorOf(file), target.data(), piece, offset);
    if (read < 0) return errno != 0 ? errno : EIO;
    got = static_cast<std::size_t>(read);
    return 0;
}

bool writeAllAt(const FileHandle& file, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - done, kLargestTransfer);
        const file_calls::Transferred written = file_calls::writeAt(
            file_calls::descriptorOf(file), bytes.data() + done, piece, offset + done);
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

int readSomeAtPieces(const FileHandle& file, std::uint64_t offset,
                     std::span<const std::span<std::uint8_t>> pieces, std::size_t& got) {
    const file_calls::Transferred read =
        file_calls::readAtPieces(file_calls::descriptorOf(file), pieces, offset);
    if (read < 0) return errno != 0 ? errno : EIO;
    got = static_cast<std::size_t>(read);
    return 0;
}

bool writeAllAtPieces(const FileHandle& file, std::uint64_t offset,
                      std::span<const std::span<const std::uint8_t>> pieces) {
    // The list is copied so it can be trimmed: after each gathered write the offset moves by the
    // count and rest becomes what piecesAfter leaves past those bytes, so the next call picks up
    // where the last stopped.
    std::vector<std::span<const std::uint8_t>> rest(pieces.begin(), pieces.end());
    while (!rest.empty()) {
        const file_calls::Transferred written =
            file_calls::writeAtPieces(file_calls::descriptorOf(file), rest, offset);
        if (written <= 0) return false;
        offset += static_cast<std::uint64_t>(written);
        rest = piecesAfter(std::span<const std::span<const std::uint8_t>>(rest),
                           static_cast<std::size_t>(written));
    }
    return true;
}

bool writeAll(const FileHandle& file, std::span<const std::uint8_t> bytes) {
    return writeAllTo(file_calls::descriptorOf(file), bytes);
}

bool writeAllToStandardOutput(std::span<const std::uint8_t> bytes) {
    return writeAllTo(STDOUT_FILENO, bytes);
}

bool syncToDisk(const FileHandle& file) {
    return file_calls::fsync(file_calls::descriptorOf(file)) == 0;
}

FileHandle openFolderToSync(const std::string& folder) {
    // O_DIRECTORY makes the open fail for anything but a folder; errno is not kept, so callers see
    // only an invalid handle.
    return FileHandle(file_calls::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace recolor
