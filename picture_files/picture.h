#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "picture_files/colour_value.h"

namespace recolor {

enum class RowOrder { BottomUp, TopDown };

// The kind of header a picture was read with; a core-header picture is written back with one.
enum class HeaderKind { Info, Core };

struct ChannelMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    friend bool operator==(const ChannelMasks&, const ChannelMasks&) = default;
};

// Where one colour channel lies in a masked pixel: its lowest bit and how many bits it spans.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;
};

// One colour-table entry, in the file's byte order.
struct TableEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    friend bool operator==(const TableEntry&, const TableEntry&) = default;
};

struct PixelFormat {
    int bitsPerPixel = 24;              // 1, 4, 8, 16, 24 or 32
    std::optional<ChannelMasks> masks;  // 16 or 32 bits stored with the masks compression
    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// What a picture carries besides its geometry and pixels.
struct PictureDetails {
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
    HeaderKind headerKind = HeaderKind::Info;
    // Decoded from compressed rows and held at 32 bits per pixel; written uncompressed.
    bool decodedFromCompressed = false;
    // The whole file as read, for a file with compressed rows, until the pixels are first written.
    std::shared_ptr<const std::vector<std::uint8_t>> fileCopy;
};

class PixelStore;

// A picture is a value. Copies share one pixel store until one of them is written; the written
// copy then gets its own store and forgets its colour counts and file copy.
class Picture {
  public:
    Picture();  // the empty picture, 0 x 0

    // A picture whose rows are zero-filled. Refuses unsupported formats with the invalid-bitmap
    // error and a store that cannot be made (or is unreasonably large) with the out-of-memory one.
    // A negative height, as a file gives it, makes a top-down picture whatever `order` says.
    static Picture create(std::int32_t width, std::int32_t height, PixelFormat format,
                          RowOrder order = RowOrder::BottomUp,
                          std::vector<TableEntry> colourTable = {});

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }  // always a positive count
    bool empty() const { return width_ == 0 || height_ == 0; }
    const PixelFormat& format() const { return format_; }
    int bitsPerPixel() const { return format_.bitsPerPixel; }
    RowOrder rowOrder() const { return order_; }
    const std::vector<TableEntry>& colourTable() const { return colourTable_; }
    std::size_t rowBytes() const { return rowBytes_; }

    const PictureDetails& details() const { return details_; }
    PictureDetails& details() { return details_; }

    // The rows in stored order (rowBytes() * height() bytes).
    std::span<const std::uint8_t> pixelBytes() const;
    // Counts as a write: own store, colour counts and file copy cleared.
    std::span<std::uint8_t> writablePixelBytes();

    // Stored row of the displayed row y (0 is the top row).
    const std::uint8_t* displayRow(std::int32_t y) const;

    // Pixel access, x from the left and y from the top. Out-of-range positions read as 0 and
    // are not written.
    ColourValue pixel(std::int32_t x, std::int32_t y) const;
    void setPixel(std::int32_t x, std::int32_t y, ColourValue value);

    // For rewriting every pixel in one sweep: `source` holds the pixels as they are, `target`
    // is this picture's own store to write into (the same memory when the store was not
    // shared; otherwise a new, uninitialised store, so nothing is copied first).
    struct Rewrite {
        std::shared_ptr<const PixelStore> keepSourceAlive;
        const std::uint8_t* source = nullptr;
        std::uint8_t* target = nullptr;
    };
    Rewrite beginRewrite();

    // The displayed row y as 0xFFRRGGBB words, width() of them, for painting.
    void readRowArgb32(std::int32_t y, std::uint32_t* out) const;

    // True when both share one pixel store (no pixel has been written since they were copied).
    bool sharesPixelsWith(const Picture& other) const;

  private:
    // Gives this picture its own store (copying the pixels when asked) and forgets what only
    // the unwritten pixels vouched for.
    void prepareForWrite(bool keepPixels);
    bool contains(std::int32_t x, std::int32_t y) const;
    std::size_t storedRowIndex(std::int32_t y) const;

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    PixelFormat format_;
    RowOrder order_ = RowOrder::BottomUp;
    std::vector<TableEntry> colourTable_;
    std::size_t rowBytes_ = 0;
    PictureDetails details_;
    std::shared_ptr<PixelStore> store_;
};

// Stored pixel values of one picture's format and the colours they stand for.
class PixelCodec {
  public:
    explicit PixelCodec(const Picture& picture);

    std::uint32_t load(const std::uint8_t* row, std::int32_t x) const;
    void store(std::uint8_t* row, std::int32_t x, std::uint32_t stored) const;

    Rgb decode(std::uint32_t stored) const;
    // The stored value nearest to the colour; bits of `previous` that no channel uses (the
    // fourth byte of a 32-bit pixel) are kept.
    std::uint32_t encode(Rgb colour, std::uint32_t previous) const;

  private:
    std::uint32_t nearestTableIndex(Rgb colour) const;

    const Picture* picture_;
    int bitsPerPixel_ = 0;
    bool plainRgb_ = false;  // 24 or 32 bits without masks: the channels are whole bytes
    MaskChannel red_, green_, blue_;
    std::uint32_t unusedBits_ = 0;  // kept from the previous value on encode
};

}  // namespace recolor
