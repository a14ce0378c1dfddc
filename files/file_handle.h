#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace recolor {

// The system's own value for an open file (a descriptor, or another system's handle as a
// number), which only the system's implementation looks into.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoNativeFile = -1;

// An open file that closes itself.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(NativeFile native) : native_(native) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    NativeFile native() const { return native_; }
    bool valid() const { return native_ != kNoNativeFile; }
    // Closes now; false when the system reports a failure (a late write error surfaces here).
    bool close();

  private:
    NativeFile native_ = kNoNativeFile;
};

// The calls below go through the fault hook of file_calls.h. Those that give an error code
// give 0 on success, or the error as <cerrno> names it (ENOENT, EACCES…), which
// system_messages.h words for the user.

// An opened file, or why it could not be opened.
struct OpenedFile {
    FileHandle file;
    int error = 0;
};

// Opens the file `path` names (UTF-8) to read it.
OpenedFile openToRead(const std::string& path);
// A handle of its own on standard input, so that closing it leaves the process's one open.
OpenedFile openStandardInput();

// What a reader of an open file can count on.
struct OpenFileFacts {
    bool folder = false;
    // A regular file's length, taken now; none for a pipe, a device, or a file whose size the
    // system does not give.
    std::optional<std::uint64_t> length;
};
int factsOf(const FileHandle& file, OpenFileFacts& facts);

// Reads up to target.size() bytes into `target`, fewer where the system hands over fewer at
// once; `got` says how many, 0 only at the end of the file.
int readSome(const FileHandle& file, std::span<std::uint8_t> target, std::size_t& got);

// As readSome(), from `offset` in the file, leaving where readSome() reads next as it was.
int readSomeAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> target,
               std::size_t& got);

// As readSomeAt(), into `pieces` one after the other, in one call where the system can.
int readSomeAtPieces(const FileHandle& file, std::uint64_t offset,
                     std::span<const std::span<std::uint8_t>> pieces, std::size_t& got);

// Writes every byte; false when the system fails part-way.
bool writeAll(const FileHandle& file, std::span<const std::uint8_t> bytes);
// As writeAll(), from `offset` in the file.
bool writeAllAt(const FileHandle& file, std::uint64_t offset, std::span<const std::uint8_t> bytes);
// As writeAllAt(), of `pieces` one after the other.
bool writeAllAtPieces(const FileHandle& file, std::uint64_t offset,
                      std::span<const std::span<const std::uint8_t>> pieces);
bool writeAllToStandardOutput(std::span<const std::uint8_t> bytes);

// Makes what was written to the file, or a folder's names, durable; false when it fails.
bool syncToDisk(const FileHandle& file);
// A folder opened for syncToDisk(); invalid when it cannot be opened.
FileHandle openFolderToSync(const std::string& folder);

}  // namespace recolor
