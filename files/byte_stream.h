#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace recolor {

// What remaining() says of a source whose length is known only at its end (a pipe, a device).
inline constexpr std::uint64_t kUnknownLength = UINT64_MAX;

// Where a reader takes its bytes from, strictly in order.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Bytes not yet read, or kUnknownLength.
    virtual std::uint64_t remaining() const = 0;
    // Reads up to target.size() bytes; returns how many were read (fewer only at the end).
    virtual std::size_t read(std::span<std::uint8_t> target) = 0;
    // Whether readAt() works: a regular file's bytes can be read out of order, a stream's not.
    virtual bool readsAt() const { return false; }
    // Reads up to target.size() bytes from `offset`, counted from the first byte the source
    // ever gave, wherever read() has got to; fewer only at the end. Only where readsAt().
    virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> target);
    // As readAt() into `pieces` one after the other, as into one span: a band of a file's rows
    // into rows held apart, in one call where the system can.
    virtual std::size_t readPiecesAt(std::uint64_t offset,
                                     std::span<const std::span<std::uint8_t>> pieces);
};

// Where a writer puts its bytes. write() throws PictureFileError on failure.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Whether writeAt() works: a file's bytes can be written out of order, a stream's not.
    virtual bool writesAt() const { return false; }
    // Writes `bytes` at `offset` from the first byte written, after everything write() has
    // taken; write() is not called after it. Only where writesAt().
    virtual void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // As writeAt() of `pieces` one after the other, as of one span, in one call where the
    // system can.
    virtual void writePiecesAt(std::uint64_t offset,
                               std::span<const std::span<const std::uint8_t>> pieces);
};

// What of `pieces` is left after their first `skip` bytes.
template <typename Byte>
std::vector<std::span<Byte>> piecesAfter(std::span<const std::span<Byte>> pieces,
                                         std::size_t skip) {
    std::vector<std::span<Byte>> rest;
    for (const std::span<Byte> piece : pieces) {
        const std::size_t skipped = std::min(skip, piece.size());
        skip -= skipped;
        if (skipped < piece.size()) rest.push_back(piece.subspan(skipped));
    }
    return rest;
}

// Reads until the source ends or `buffer` is full; returns how many bytes were read.
std::size_t readUpTo(ByteSource& source, std::span<std::uint8_t> buffer);

// Bytes already taken from a source (to tell its format by them), handed out again before the
// rest of it. Both must outlive this.
class ReplayedSource final : public ByteSource {
  public:
    ReplayedSource(std::span<const std::uint8_t> head, ByteSource& rest)
        : head_(head), rest_(rest) {}

    std::uint64_t remaining() const override;
    std::size_t read(std::span<std::uint8_t> target) override;
    // The head was the first bytes `rest` gave: its offsets are the rest's.
    bool readsAt() const override { return rest_.readsAt(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> target) override {
        return rest_.readAt(offset, target);
    }
    std::size_t readPiecesAt(std::uint64_t offset,
                             std::span<const std::span<std::uint8_t>> pieces) override {
        return rest_.readPiecesAt(offset, pieces);
    }

  private:
    std::span<const std::uint8_t> head_;
    std::size_t position_ = 0;
    ByteSource& rest_;
};

// Everything a source still holds, for a library that decodes from memory. A source of unknown
// length grows the buffer as its bytes arrive; one holding `limit` bytes or more gets the
// out-of-memory error.
std::vector<std::uint8_t> readWhole(ByteSource& source, std::uint64_t limit);

}  // namespace recolor
