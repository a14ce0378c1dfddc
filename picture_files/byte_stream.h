#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace recolor {

// Where the BMP reader takes its bytes from, strictly in order.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes not yet read.
    virtual std::uint64_t remaining() const = 0;
    // Reads up to target.size() bytes; returns how many were read (fewer only at the end).
    virtual std::size_t read(std::span<std::uint8_t> target) = 0;
};

// Where the BMP writer puts its bytes. write() throws PictureFileError on failure.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace recolor
