#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace recolor {

// What remaining() says of a source whose length is known only at its end (a pipe, a device).
inline constexpr std::uint64_t kUnknownLength = UINT64_MAX;

// Where the BMP reader takes its bytes from, strictly in order.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes not yet read, or kUnknownLength.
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
