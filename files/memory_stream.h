#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "files/byte_stream.h"

namespace recolor {

// Reads the bytes of a span, which must outlive the source.
class MemoryByteSource : public ByteSource {
  public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t remaining() const override { return bytes_.size() - position_; }
    std::size_t read(std::span<std::uint8_t> target) override;

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Collects what is written in a vector.
class MemoryByteSink : public ByteSink {
  public:
    void write(std::span<const std::uint8_t> bytes) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace recolor
