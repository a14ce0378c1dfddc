/*
 * Decodes two-byte run-length codes into a new 32-bit bottom-up picture. decodeRunLength() makes
 * the picture, copies the palette into a cursor over its pixel store, and runs decodeRows once for
 * 4-bit or 8-bit pixels. Each code is either a count and a value, or an escape (count 0) whose
 * second byte means end of line, end of picture, a delta move, or an absolute run of that many
 * literal pixels. The cursor moves freely, and only its writes are bounded by the picture.
 */
#include "formats/bmp/rle_decoder.h"

#include <array>

namespace recolor {
namespace {

// Walks the picture from its bottom-left pixel as the codes direct. Every write checks the
// cursor, so runs, deltas and line ends that point outside the picture write nothing.
class RunLengthCursor {
  public:
    // The palette is copied into a fixed table of 256 entries, so any 8-bit index in the data
    // reads inside it, whatever the palette's size.
    RunLengthCursor(Picture& picture, std::span<const TableEntry> palette)
        : width_(picture.width()),
          height_(picture.height()),
          rowBytes_(picture.rowBytes()),
          store_(picture.writablePixelBytes().data()) {
        // Indices beyond the palette stay 0: black.
        for (std::size_t i = 0; i < palette.size() && i < colours_.size(); ++i) {
            colours_[i] = palette[i];
            colours_[i].reserved = 0;
        }
    }

    void put(std::uint8_t index) {
        if (x_ < width_ && y_ < height_) {
            const TableEntry& colour = colours_[index];
            // The store is bottom-up, so its first row is the bottom one and y counts upward from
            // there, as the codes do.
            std::uint8_t* pixel = store_ + static_cast<std::size_t>(y_) * rowBytes_ +
                                  static_cast<std::size_t>(x_) * 4;
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            pixel[3] = 0;
        }
        // x advances even off the picture, so the rest of a run past the width is dropped rather
        // than wrapped onto the next row.
        ++x_;
    }

    void endLine() {
        x_ = 0;
        ++y_;
    }

    void move(std::uint8_t right, std::uint8_t up) {
        x_ += right;
        y_ += up;
    }

    // Once the cursor has left the top row, no later code can write anything, so decoding stops.
    bool pastTheTop() const { return y_ >= height_; }

  private:
    // 64 bits: runs and deltas can push the cursor far beyond any 32-bit width.
    std::int64_t x_ = 0;
    std::int64_t y_ = 0;
    std::int64_t width_;
    std::int64_t height_;
    std::size_t rowBytes_;
    std::uint8_t* store_;
    std::array<TableEntry, 256> colours_{};
};

constexpr std::uint8_t kEscape = 0;
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfPicture = 1;
constexpr std::uint8_t kDelta = 2;

template <bool FourBits>
void decodeRows(std::span<const std::uint8_t> data, RunLengthCursor& cursor) {
    std::size_t pos = 0;
    // Each code needs two bytes, so a single trailing byte is ignored.
    while (pos + 2 <= data.size() && !cursor.pastTheTop()) {
        const std::uint8_t count = data[pos];
        const std::uint8_t value = data[pos + 1];
        pos += 2;
        if (count != kEscape) {
            for (unsigned i = 0; i < count; ++i) {
                if constexpr (FourBits) {
                    // Nibbles alternate high then low. For example, count 5 with value 0x12 gives
                    // the indices 1, 2, 1, 2, 1.
                    cursor.put(i % 2 == 0 ? value >> 4 : value & 0xF);
                } else {
                    cursor.put(value);
                }
            }
            continue;
        }
        if (value == kEndOfLine) {
            cursor.endLine();
        } else if (value == kEndOfPicture) {
            // Whatever the data has not reached by this point stays black.
            return;
        } else if (value == kDelta) {
            // A delta cut short by the end of the data ends decoding without moving the cursor.
            if (pos + 2 > data.size()) {
                return;
            }
            cursor.move(data[pos], data[pos + 1]);
            pos += 2;
        } else {
            // An absolute run of `value` pixels, padded to a whole number of 16-bit words.
            const std::size_t bytes = FourBits ? (value + 1u) / 2 : value;
            for (unsigned i = 0; i < value; ++i) {
                const std::size_t at = pos + (FourBits ? i / 2 : i);
                if (at >= data.size()) {
                    return;
                }
                if constexpr (FourBits) {
                    cursor.put(i % 2 == 0 ? data[at] >> 4 : data[at] & 0xF);
                } else {
                    cursor.put(data[at]);
                }
            }
            // The pad keeps codes on 16-bit words. For example, 5 four-bit pixels take 3 bytes and
            // advance 4; 4 eight-bit pixels take 4 and advance 4.
            pos += bytes + bytes % 2;
        }
    }
}

}  // namespace

Picture decodeRunLength(bool fourBits, std::int32_t width, std::int32_t height,
                        std::span<const std::uint8_t> data, std::span<const TableEntry> palette) {
    Picture picture = Picture::create(width, height, PixelFormat{32, {}}, RowOrder::BottomUp);
    RunLengthCursor cursor(picture, palette);
    // The template is chosen once here, so the per-pixel nibble test is settled at compile time.
    if (fourBits) {
        decodeRows<true>(data, cursor);
    } else {
        decodeRows<false>(data, cursor);
    }
    return picture;
}

}  // namespace recolor
