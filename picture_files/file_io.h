#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "picture_files/byte_stream.h"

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

// The bytes of a file, read with as few system calls as the reader's requests allow. Its
// length is taken when it is opened.
class FileByteSource final : public ByteSource {
  public:
    // Throws PictureFileError "ファイル <path> は開けません。 <cause> " when the file cannot
    // be opened; a folder cannot.
    explicit FileByteSource(const std::string& path);

    std::uint64_t remaining() const override;
    // Throws PictureFileError(kReadErrorMessage) when the system fails to read.
    std::size_t read(std::span<std::uint8_t> target) override;

  private:
    FileDescriptor fd_;
    std::uint64_t length_ = 0;
    std::uint64_t consumed_ = 0;
};

// Writes a file so that the user never loses the one it replaces: the bytes go to a new
// temporary file beside the target, which takes the target's place only in commit(), once
// every byte is on disk. Without a commit the temporary file is removed and the target is
// left as it was. A symbolic link is written through, and a replaced file keeps its
// permissions. A target that is not a regular file (a device, a pipe) is written directly.
class AtomicFileWriter final : public ByteSink {
  public:
    // Throws PictureFileError "ファイル "<path>" を作成できません。<cause>" when the file
    // cannot be created.
    explicit AtomicFileWriter(const std::string& path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter() override;

    // Both throw PictureFileError(kWriteErrorMessage) when the system fails part-way.
    void write(std::span<const std::uint8_t> bytes) override;
    void commit();

  private:
    void openTemporaryBeside(const std::string& path);
    void openDirectly(const std::string& path);

    std::string path_;       // as the user gave it, for messages
    std::string target_;     // the file that is replaced, symbolic links followed
    std::string temporary_;  // empty when writing directly into the target
    FileDescriptor fd_;
    bool committed_ = false;
};

// A write beyond the process's file-size limit then fails with an error instead of killing
// the process, so the user gets a message and keeps the earlier file. Entry points call it.
void ignoreFileSizeSignal();

}  // namespace recolor
