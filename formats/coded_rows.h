#pragma once

#include <cstdint>

#include "formats/picture_file.h"

namespace recolor {

// A zero-filled picture for a decoder to fill: 24-bit BGR, or 32-bit BGRA with `alpha` (the
// fourth byte opacity), stored bottom-up. Checks the size against the pixel store limit before
// anything is allocated: PictureFileError with the out-of-memory message for too large a picture,
// the invalid-bitmap one for an empty one.
Picture decodeTarget(std::uint64_t width, std::uint64_t height, bool alpha);
// Whether decodeTarget() would take that size, for a decoder to ask before its library
// allocates anything by it.
bool fitsStoreLimit(std::uint64_t width, std::uint64_t height, bool alpha);

// Throws PictureFileError with the limit's own message when a picture of that size breaks
// one of `limits`, and then PictureBetterStreamed beyond limits.mostHeldPixels; a reader asks
// right after it has read the size, before the store limit.
void checkSizeLimits(const SizeLimits& limits, std::uint64_t width, std::uint64_t height);
bool withinSizeLimits(const SizeLimits& limits, std::uint64_t width, std::uint64_t height);

// The writable bytes of the decoded row y, counted from the top, of a picture made by
// decodeTarget(), and the distance from one such row to the next below it. A band of a
// streamed picture holds rows from `first` on only, `top` being row `first`'s.
struct RowsFromTop {
    std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    std::uint32_t first = 0;
    std::uint8_t* row(std::uint32_t y) const {
        return top + stride * (static_cast<std::ptrdiff_t>(y) - first);
    }
};
RowsFromTop writableRowsFromTop(Picture& picture);

// Rows that are still arriving: waitForRows(end) returns once rows [0, end) from the top may
// be read, and throws if they never will be.
class RowGate {
  public:
    virtual void waitForRows(std::uint32_t end) const = 0;
    // The encoder has read rows [0, end) for the last time: a gate that holds a few rows at a
    // time may refill their place.
    virtual void releaseRows(std::uint32_t /*end*/) const {}

  protected:
    ~RowGate() = default;
};

// A picture's rows as the encoders take them, from the top: BGR with 3 bytes a pixel, or
// with 4 bytes a pixel BGRA (opacity kept) or BGRX (fourth byte ignored).
struct EncoderRows {
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    int bytesPerPixel = 3;
    bool alpha = false;  // the fourth byte is opacity that is not all opaque
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Set while the rows are still being read, for the encoders that take rows in order (the
    // table's writeRows): they wait here before they read a row, and release it once read.
    const RowGate* arriving = nullptr;
    // Non-zero for a streamed picture, of which only this many rows are held at a time, in a
    // ring from `top`: row y is held in place y % ringRows, from waitForRows() past it until
    // releaseRows() past it.
    std::uint32_t ringRows = 0;
    // The header fields of the BMP file streamed rows come from, for a BMP file written back.
    const BmpDetails* bmp = nullptr;
    const std::uint8_t* row(std::uint32_t y) const {
        const std::uint32_t place = ringRows == 0 ? y : y % ringRows;
        return top + stride * static_cast<std::ptrdiff_t>(place);
    }
    void waitForRows(std::uint32_t end) const {
        if (arriving != nullptr) arriving->waitForRows(end);
    }
    void releaseRows(std::uint32_t end) const {
        if (arriving != nullptr) arriving->releaseRows(end);
    }
};

// Row y in the byte order of the formats that store RGB: RGB, or RGBA with rows.alpha, into
// `out`, which holds width times 3 or 4 bytes.
void putInRgbOrder(const EncoderRows& rows, std::uint32_t y, std::uint8_t* out);

// The rows of a picture file for encoding. A picture of any other depth than 24 or plain
// 32 bits is first expanded into `scratch` as 24-bit BGR.
EncoderRows encoderRows(const PictureFile& file, Picture& scratch);

}  // namespace recolor
