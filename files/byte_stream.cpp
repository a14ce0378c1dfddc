/*
 * Implements the byte-stream helpers. In-order sources and sinks get positioned calls that throw,
 * and the piece calls are built from single positioned calls at running offsets. ReplayedSource
 * hands out its held head bytes before asking the wrapped source, and readWhole gathers a source
 * into memory under a size limit.
 */
#include "files/byte_stream.h"

#include <algorithm>
#include <stdexcept>

#include "picture/errors.h"

namespace recolor {

// Calls read() again after a partial read, since only a return of zero marks the end.
std::size_t readUpTo(ByteSource& source, std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const std::size_t got = source.read(buffer.subspan(filled));
        if (got == 0) break;
        filled += got;
    }
    return filled;
}

std::size_t ByteSource::readAt(std::uint64_t /*offset*/, std::span<std::uint8_t> /*target*/) {
    throw std::logic_error("a positioned read of a source that reads in order only");
}

void ByteSink::writeAt(std::uint64_t /*offset*/, std::span<const std::uint8_t> /*bytes*/) {
    throw std::logic_error("a positioned write to a sink that writes in order only");
}

// A short piece means the source ended inside it, so later pieces are not tried; the sum counts
// the bytes placed across all pieces.
std::size_t ByteSource::readPiecesAt(std::uint64_t offset,
                                     std::span<const std::span<std::uint8_t>> pieces) {
    std::size_t done = 0;
    for (const std::span<std::uint8_t> piece : pieces) {
        const std::size_t got = readAt(offset + done, piece);
        done += got;
        if (got < piece.size()) break;
    }
    return done;
}

// Pieces of 10 and 6 bytes written at offset 100 land at 100 and 110.
void ByteSink::writePiecesAt(std::uint64_t offset,
                             std::span<const std::span<const std::uint8_t>> pieces) {
    for (const std::span<const std::uint8_t> piece : pieces) {
        writeAt(offset, piece);
        offset += piece.size();
    }
}

std::uint64_t ReplayedSource::remaining() const {
    const std::uint64_t rest = rest_.remaining();
    // An unknown length stays unknown; otherwise it is the unread head plus what the rest still
    // holds.
    return rest == kUnknownLength ? kUnknownLength : (head_.size() - position_) + rest;
}

std::size_t ReplayedSource::read(std::span<std::uint8_t> target) {
    const std::size_t fromHead = std::min(target.size(), head_.size() - position_);
    std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(position_), fromHead, target.begin());
    position_ += fromHead;
    // The rest is asked only for what the head could not supply.
    if (fromHead == target.size()) return fromHead;
    return fromHead + rest_.read(target.subspan(fromHead));
}

std::vector<std::uint8_t> readWhole(ByteSource& source, std::uint64_t limit) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<std::uint8_t> bytes;
    if (const std::uint64_t known = source.remaining(); known != kUnknownLength) {
        bytes.reserve(static_cast<std::size_t>(std::min(known, limit)));
        // Read to the length it gives, so that a small file costs neither a cleared chunk nor
        // a further read to find its end.
        if (known < limit) {
            bytes.resize(static_cast<std::size_t>(known));
            bytes.resize(readUpTo(source, bytes));
            // A short read means the source ended early, and zero remaining confirms the end
            // without another read; otherwise the chunk loop takes whatever follows.
            if (bytes.size() < known || source.remaining() == 0) return bytes;
        }
    }
    for (;;) {
        const std::size_t filled = bytes.size();
        // Checked before each 1 MiB chunk, so a source holding limit bytes or more fails.
        if (filled >= limit) failOutOfMemory();
        bytes.resize(filled + kChunk);
        const std::size_t got = readUpTo(source, std::span(bytes).subspan(filled));
        bytes.resize(filled + got);
        if (got < kChunk) return bytes;
    }
}

}  // namespace recolor
