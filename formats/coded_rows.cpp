/*
 * Checks claimed picture sizes against the caller's limits and the pixel store bound, makes the
 * zero-filled targets decoders fill, and lays pictures out as top-first rows for encoders. A
 * reader calls checkSizeLimits() as soon as it knows the size, then decodeTarget(), and then
 * writes rows through writableRowsFromTop(). encoderRows() goes the other way: it hands encoders
 * the rows directly when the picture is 24 or plain 32 bits, and otherwise a 24-bit copy held in
 * the caller's scratch.
 */
#include "formats/coded_rows.h"

#include <limits>
#include <string>
#include <vector>

#include "formats/format_errors.h"
#include "picture/pixel_store.h"

namespace recolor {
namespace {

// Divided rather than multiplied, so that no claimed size can wrap around; a `most` of 0 is
// no limit.
bool atMostPixels(std::uint64_t most, std::uint64_t width, std::uint64_t height) {
    // For example, with most 1000 and width 300, height may be at most 3, so 300 by 4 is refused.
    // Width 0 passes without dividing.
    return most == 0 || width == 0 || height <= most / width;
}

// Only these depths can be read by encoders as bytes in place, as BGR, BGRA or BGRX.
bool isPlain(const Picture& picture) {
    return (picture.bitsPerPixel() == 24 || picture.bitsPerPixel() == 32) &&
           !picture.format().masks;
}

// Reads the fourth of 4 bytes per pixel and stops at the first byte that is not 255. A picture
// that is opaque throughout returns false, so it is encoded without alpha.
bool anyTranslucent(const Picture& picture) {
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.displayRow(y);
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            if (row[4 * static_cast<std::size_t>(x) + 3] != 0xFF) return true;
        }
    }
    return false;
}

// Each pixel comes as 32-bit ARGB, and its low three bytes are stored as blue, green and red,
// dropping opacity. Writing through writableRowsFromTop() keeps row 0 at the top whatever the new
// picture's row order.
Picture expandedTo24Bits(const Picture& picture) {
    Picture expanded = Picture::create(picture.width(), picture.height(), PixelFormat{24, {}});
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(picture.width()));
    RowsFromTop rows = writableRowsFromTop(expanded);
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        picture.readRowArgb32(y, argb.data());
        std::uint8_t* out = rows.row(static_cast<std::uint32_t>(y));
        for (const std::uint32_t pixel : argb) {
            *out++ = static_cast<std::uint8_t>(pixel);
            *out++ = static_cast<std::uint8_t>(pixel >> 8);
            *out++ = static_cast<std::uint8_t>(pixel >> 16);
        }
    }
    return expanded;
}

}  // namespace

// Height 0 passes here, and decodeTarget() refuses it separately. Both sides are capped at the
// int32 range so that decodeTarget()'s casts hold.
bool fitsStoreLimit(std::uint64_t width, std::uint64_t height, bool alpha) {
    constexpr std::uint64_t kLargest = std::numeric_limits<std::int32_t>::max();
    const std::uint64_t bytesPerPixel = alpha ? 4 : 3;
    // The pixel bytes alone, before any row padding, already exceed the limit: refuse here so
    // that no product below can wrap around.
    return height == 0 || (width <= kLargest && height <= kLargest &&
                           width * bytesPerPixel <= kMaxPixelStoreBytes / height);
}

// The same three checks as checkSizeLimits(), answered as a bool, and all must pass.
bool withinSizeLimits(const SizeLimits& limits, std::uint64_t width, std::uint64_t height) {
    const bool sidesFit =
        limits.largestSide == 0 || (width <= limits.largestSide && height <= limits.largestSide);
    return sidesFit && atMostPixels(limits.mostPixels, width, height) &&
           atMostPixels(limits.mostHeldPixels, width, height);
}

void checkSizeLimits(const SizeLimits& limits, std::uint64_t width, std::uint64_t height) {
    if (limits.largestSide != 0 && (width > limits.largestSide || height > limits.largestSide)) {
        throw PictureFileError(std::string(limits.sideFormat) + kSideLimitInfix +
                               std::to_string(limits.largestSide) + kSideLimitSuffix);
    }
    if (!atMostPixels(limits.mostPixels, width, height)) {
        throw PictureFileError(kTooManyPixelsPrefix + std::to_string(limits.mostPixels) +
                               kTooManyPixelsSuffix);
    }
    // This is reached only after both hard limits have passed, so a picture that breaks one of
    // them gets its message rather than this signal.
    if (!atMostPixels(limits.mostHeldPixels, width, height)) throw PictureBetterStreamed{};
}

Picture decodeTarget(std::uint64_t width, std::uint64_t height, bool alpha) {
    if (width == 0 || height == 0) throw PictureFileError(kInvalidBitmapMessage);
    if (!fitsStoreLimit(width, height, alpha)) failOutOfMemory();
    return Picture::create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                           PixelFormat{alpha ? 32 : 24, {}, alpha});
}

RowsFromTop writableRowsFromTop(Picture& picture) {
    const std::span<std::uint8_t> bytes = picture.writablePixelBytes();
    const auto rowBytes = static_cast<std::ptrdiff_t>(picture.rowBytes());
    const auto lastRow = static_cast<std::ptrdiff_t>(picture.height() - 1);
    // Example of the bottom-up case: for height 3 and rowBytes 12, top is bytes+24 and stride is
    // -12, so row(2) is bytes+0.
    if (picture.rowOrder() == RowOrder::TopDown) return {bytes.data(), rowBytes};
    return {bytes.data() + lastRow * rowBytes, -rowBytes};
}

void putInRgbOrder(const EncoderRows& rows, std::uint32_t y, std::uint8_t* __restrict out) {
    const std::uint8_t* __restrict in = rows.row(y);
    // Four bytes in and four out, with blue and red swapped. Without alpha the step is 3 or 4
    // bytes in, so the fourth byte of BGRX is skipped, and 3 bytes go out.
    if (rows.alpha) {
        for (std::uint32_t x = 0; x < rows.width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
        return;
    }
    const int step = rows.bytesPerPixel;
    for (std::uint32_t x = 0; x < rows.width; ++x, in += step, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// The rows may point into scratch, so scratch must outlive their use.
EncoderRows encoderRows(const PictureFile& file, Picture& scratch) {
    const Picture* picture = &file.picture;
    if (!isPlain(*picture)) {
        scratch = expandedTo24Bits(*picture);
        picture = &scratch;
    }
    EncoderRows rows;
    rows.width = static_cast<std::uint32_t>(picture->width());
    rows.height = static_cast<std::uint32_t>(picture->height());
    rows.bytesPerPixel = picture->bitsPerPixel() / 8;
    // Both conditions are needed: an alpha format that is fully opaque is encoded as having no
    // alpha.
    rows.alpha = picture->format().alpha && anyTranslucent(*picture);
    rows.top = picture->displayRow(0);
    // Subtracting display rows gives a negative stride for bottom-up storage. A single-row picture
    // has no second row, so rowBytes serves instead.
    rows.stride = picture->height() > 1 ? picture->displayRow(1) - picture->displayRow(0)
                                        : static_cast<std::ptrdiff_t>(picture->rowBytes());
    return rows;
}

}  // namespace recolor
