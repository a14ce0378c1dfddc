#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/byte_stream.h"
#include "files/temporary_files.h"
#include "picture/pixel_store.h"

namespace recolor {

// An open file descriptor that closes itself.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the system reports a failure (a late write error surfaces here).
    bool close();

  private:
    int fd_ = -1;
};

// The bytes of a file, read with as few system calls as the reader's requests allow: a small
// regular file in one. The length of a regular file is taken when it is opened; a pipe, a
// device or a file whose size the system does not give is read to its end, but never beyond
// kMaxStreamBytes.
class FileByteSource final : public ByteSource {
  public:
    // Throws PictureFileError "ファイル <path> は開けません。 <cause> " when the file cannot
    // be opened; a folder cannot.
    explicit FileByteSource(const std::string& path);
    // Standard input, named `name` in messages.
    static FileByteSource standardInput(const std::string& name);

    // kUnknownLength for a stream.
    std::uint64_t remaining() const override;
    // Throws PictureFileError(kReadErrorMessage) when the system fails to read, and the
    // out-of-memory error when a stream goes on past kMaxStreamBytes.
    std::size_t read(std::span<std::uint8_t> target) override;

  private:
    FileByteSource(FileDescriptor fd, const std::string& path);
    std::size_t readUntilFullOrEnd(std::span<std::uint8_t> target);
    std::size_t readFromStream(std::span<std::uint8_t> target);
    std::size_t readFromWhole(std::span<std::uint8_t> target);

    FileDescriptor fd_;
    std::uint64_t length_ = kUnknownLength;
    std::uint64_t consumed_ = 0;
    std::optional<std::vector<std::uint8_t>> whole_;  // a small file, once read
};

// The most a stream gives: the largest picture's pixels and room for its headers.
inline constexpr std::uint64_t kMaxStreamBytes = kMaxPixelStoreBytes + (std::uint64_t{1} << 16);

// Writes bytes straight into a descriptor that it does not own, such as standard output.
class DescriptorByteSink final : public ByteSink {
  public:
    explicit DescriptorByteSink(int fd) : fd_(fd) {}
    // Throws PictureFileError(kWriteErrorMessage) when the system fails part-way.
    void write(std::span<const std::uint8_t> bytes) override;

  private:
    int fd_;
};

// Writes a file so that the user never loses the one it replaces: the bytes go to a new file
// beside the target, which takes the target's place only in commit(), once every byte is on
// disk. The new file has no name until then where the file system allows it, so that nothing
// is left behind whatever ends the process; elsewhere it has a hidden temporary name, removed
// without a commit and when an interrupting signal ends the process. A symbolic link is
// written through, and a replaced file keeps its permissions, which the new file never
// exceeds. A target that is not a regular file (a device, a pipe) is written directly.
class AtomicFileWriter final : public ByteSink {
  public:
    // Throws PictureFileError "ファイル "<path>" を作成できません。<cause>" when the file
    // cannot be created.
    explicit AtomicFileWriter(const std::string& path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter() override;

    // Both throw PictureFileError(kWriteErrorMessage) when the system fails part-way; small
    // writes are gathered, so a failure to write them may first show in commit().
    void write(std::span<const std::uint8_t> bytes) override;
    void commit();
    std::uint64_t bytesWritten() const { return written_; }

  private:
    void openBeside(const std::string& target, mode_t mode);
    void openNamedBeside(const std::string& target, mode_t mode);
    void openDirectly(const std::string& path);
    void keepOwnerAndPermissions(const struct stat& replaced);
    void giveUnnamedFileAName();
    void writePending();

    std::string path_;    // as the user gave it, for messages
    std::string target_;  // the file that is replaced, symbolic links followed
    // The new file's name while it is not yet the target's; declared before the descriptor,
    // which is thus closed before the name is removed.
    std::unique_ptr<TemporaryFileName> temporary_;
    FileDescriptor fd_;
    std::vector<std::uint8_t> pending_;  // small writes, gathered into one call
    std::uint64_t written_ = 0;
    bool unnamed_ = false;
    bool direct_ = false;
    bool committed_ = false;
};

// While one exists, the saves of every thread keep each folder they make a new name durable
// in open for the next save there, rather than opening it for each file: a batch writing
// thousands of files into one folder. Each save still syncs the folder before it returns, so
// a file is never reported saved before its name is durable. The folders close with this
// object; only one at a time takes effect.
class KeptFolders {
  public:
    KeptFolders();
    KeptFolders(const KeptFolders&) = delete;
    KeptFolders& operator=(const KeptFolders&) = delete;
    ~KeptFolders();

    // Syncs `folder` through a kept descriptor; false when none can be kept for it.
    bool sync(const std::string& folder) const;

  private:
    // Beyond this many folders each save opens its own, as without this object.
    static constexpr std::size_t kMostKept = 64;

    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, FileDescriptor> open_;
};

// The file at `path` (UTF-8) handed to `read` as a byte source. Throws PictureFileError
// "ファイル <path> は開けません。 <cause> " when it cannot be opened; `read`'s failures pass
// through.
void readFromFile(const std::string& path, const std::function<void(ByteSource&)>& read);

// The bytes `write` produces saved to `path` (UTF-8) through an AtomicFileWriter: on any
// failure the earlier file is left as it was. Returns how many bytes were saved.
std::uint64_t writeToFile(const std::string& path, const std::function<void(ByteSink&)>& write);

// A write beyond the process's file-size limit then fails with an error instead of killing
// the process, so the user gets a message and keeps the earlier file. Entry points call it.
void ignoreFileSizeSignal();

}  // namespace recolor
