#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/byte_stream.h"
#include "files/file_handle.h"
#include "picture/pixel_store.h"

namespace recolor {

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
    // A regular file's, up to the length taken at opening; the same error as read().
    bool readsAt() const override { return length_ != kUnknownLength; }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> target) override;
    std::size_t readPiecesAt(std::uint64_t offset,
                             std::span<const std::span<std::uint8_t>> pieces) override;

  private:
    FileByteSource(OpenedFile opened, const std::string& path);
    std::size_t readUntilFullOrEnd(std::span<std::uint8_t> target);
    std::size_t readFromStream(std::span<std::uint8_t> target);
    std::size_t readFromWhole(std::span<std::uint8_t> target);

    FileHandle file_;
    std::uint64_t length_ = kUnknownLength;
    std::uint64_t consumed_ = 0;
    std::optional<std::vector<std::uint8_t>> whole_;  // a small file, once read
};

// The most a stream gives: the largest picture's pixels and room for its headers.
inline constexpr std::uint64_t kMaxStreamBytes = kMaxPixelStoreBytes + (std::uint64_t{1} << 16);

// A regular file up to this size is read in one call, and writes up to this size are gathered
// into one: a reader's or a writer's small pieces (a BMP's headers, then its rows) would
// otherwise cost a call each, which a batch of small files feels.
inline constexpr std::size_t kGatheredBytes = std::size_t{256} << 10;

// Writes bytes straight into the process's standard output, which it leaves open.
class StandardOutputSink final : public ByteSink {
  public:
    // Throws PictureFileError(kWriteErrorMessage) when the system fails part-way.
    void write(std::span<const std::uint8_t> bytes) override;
};

}  // namespace recolor
