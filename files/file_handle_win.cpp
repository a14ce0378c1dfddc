/*
 * Carries out file_handle.h on Windows, with each HANDLE held in a NativeFile through
 * file_calls::nativeOf and handleOf. Paths go from UTF-8 to the system's wide form through
 * file_calls::systemPath before any file is opened, and failures come back as <cerrno> values as
 * on POSIX. The piece functions have no gathered call to use and loop over readSomeAt and
 * writeAllAt instead.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "files/file_calls_win.h"
#include "files/file_handle.h"

namespace recolor {

bool FileHandle::close() {
    if (!valid()) return true;
    // native_ is cleared before the handle is closed, so a second close() finds nothing to close.
    const HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(native_, kNoNativeFile));
    // As on Linux, a close the hook says was interrupted has closed the handle.
    return file_calls::close(handle) || errno == EINTR;
}

namespace {

// Each call moves at most this much, well within the DWORD that ReadFile and WriteFile count in.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

OpenedFile openedOrError(HANDLE handle) {
    OpenedFile opened{FileHandle(file_calls::nativeOf(handle))};
    // An invalid handle with errno 0 reports EIO, so a failed open never carries error 0.
    if (!opened.file.valid()) opened.error = errno != 0 ? errno : EIO;
    return opened;
}

OpenedFile openPath(const std::string& path, DWORD access, DWORD flags) {
    std::wstring wide;
    // A path that cannot be put in the wide form fails with that error before any file is touched;
    // OPEN_EXISTING means a missing file is never made.
    if (const int error = file_calls::systemPath(path, wide); error != 0) {
        return {FileHandle(), error};
    }
    // Others may go on reading, writing, renaming and removing the file meanwhile, as they
    // may on Linux.
    return openedOrError(
        file_calls::createFile(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING, flags));
}

bool writeAllTo(HANDLE handle, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - done, kLargestTransfer);
        std::size_t written = 0;
        // A call that succeeds but takes 0 bytes also ends with false, since done would never move
        // on.
        if (!file_calls::write(handle, bytes.data() + done, piece, written) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

OpenedFile openToRead(const std::string& path) {
    // A folder is refused as on Linux: without FILE_FLAG_BACKUP_SEMANTICS it does not open.
    return openPath(path, GENERIC_READ, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

OpenedFile openStandardInput() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    // A process without a standard input handle gets EBADF.
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return {FileHandle(), EBADF};
    HANDLE own = INVALID_HANDLE_VALUE;
    // The copy has the same access and is not inherited, so closing it leaves the process's own
    // standard input open.
    if (!::DuplicateHandle(::GetCurrentProcess(), input, ::GetCurrentProcess(), &own, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return {FileHandle(), file_calls::errorFromSystem(::GetLastError())};
    }
    return {FileHandle(file_calls::nativeOf(own))};
}

int factsOf(const FileHandle& file, OpenFileFacts& facts) {
    file_calls::FileFacts system;
    if (!file_calls::factsOf(file_calls::handleOf(file), system)) return errno;
    facts.folder = (system.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.length.reset();
    // A length is kept only when system.disk is set, the handle is no folder and the size is above
    // 0; otherwise the file is read as a stream to its end.
    if (system.disk && !facts.folder && system.size > 0) facts.length = system.size;
    return 0;
}

int readSome(const FileHandle& file, std::span<std::uint8_t> target, std::size_t& got) {
    const std::size_t piece = std::min(target.size(), kLargestTransfer);
    // got is reset first, so a failed read leaves it at 0.
    got = 0;
    if (!file_calls::read(file_calls::handleOf(file), target.data(), piece, got)) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

int readSomeAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> target,
               std::size_t& got) {
    const std::size_t piece = std::min(target.size(), kLargestTransfer);
    got = 0;
    if (!file_calls::readAt(file_calls::handleOf(file), target.data(), piece, offset, got)) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

bool writeAllAt(const FileHandle& file, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - done, kLargestTransfer);
        std::size_t written = 0;
        if (!file_calls::writeAt(file_calls::handleOf(file), bytes.data() + done, piece,
                                 offset + done, written) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// Windows has no gathered reads and writes but for unbuffered files: a piece at a time.
int readSomeAtPieces(const FileHandle& file, std::uint64_t offset,
                     std::span<const std::span<std::uint8_t>> pieces, std::size_t& got) {
    // E.g. pieces of 100 and 50 bytes with 120 bytes left: the first fills, got 100; the second
    // gets 20 from offset + 100, got 120, and that short piece ends the loop, any later pieces
    // left unread.
    got = 0;
    for (const std::span<std::uint8_t> piece : pieces) {
        std::size_t read = 0;
        if (const int error = readSomeAt(file, offset + got, piece, read); error != 0) {
            return error;
        }
        got += read;
        if (read < piece.size()) break;
    }
    return 0;
}

bool writeAllAtPieces(const FileHandle& file, std::uint64_t offset,
                      std::span<const std::span<const std::uint8_t>> pieces) {
    for (const std::span<const std::uint8_t> piece : pieces) {
        // Each piece is written whole before the next, at an offset moved on by the sizes of those
        // before it.
        if (!writeAllAt(file, offset, piece)) return false;
        offset += piece.size();
    }
    return true;
}

bool writeAll(const FileHandle& file, std::span<const std::uint8_t> bytes) {
    return writeAllTo(file_calls::handleOf(file), bytes);
}

bool writeAllToStandardOutput(std::span<const std::uint8_t> bytes) {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // The process's own handle is used as it is and never closed.
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
    return writeAllTo(output, bytes);
}

bool syncToDisk(const FileHandle& file) { return file_calls::flush(file_calls::handleOf(file)); }

FileHandle openFolderToSync(const std::string& folder) {
    // FlushFileBuffers takes a folder opened for writing, which only FILE_FLAG_BACKUP_SEMANTICS
    // opens at all; it writes the folder's names through to the disk.
    OpenedFile opened = openPath(folder, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_BACKUP_SEMANTICS);
    // openPath's error code is dropped: callers see only whether the handle is valid.
    return std::move(opened.file);
}

}  // namespace recolor
