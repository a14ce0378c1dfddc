#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "picture/colour_value.h"

namespace recolor {

enum class RowOrder { BottomUp, TopDown };

struct ChannelMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    friend bool operator==(const ChannelMasks&, const ChannelMasks&) = default;
};

// One colour-table entry, in the file's byte order.
struct TableEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    friend bool operator==(const TableEntry&, const TableEntry&) = default;
};

// What the fourth byte of a pixel holds: there is none (every depth but 32 bits), it is
// unused and kept as it is, or it is the pixel's opacity (0 transparent, 255 opaque).
enum class FourthByte { None, Unused, Alpha };

struct PixelFormat {
    int bitsPerPixel = 24;              // 1, 4, 8, 16, 24 or 32
    std::optional<ChannelMasks> masks;  // 16 or 32 bits with channels where the masks say
    bool alpha = false;                 // 32 bits without masks only: the fourth byte is opacity
    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;

    FourthByte fourthByte() const {
        if (bitsPerPixel != 32) return FourthByte::None;
        return alpha ? FourthByte::Alpha : FourthByte::Unused;
    }
};

class PixelStore;

// A picture is a value: geometry, pixel format, colour table and pixel store, nothing of any
// file format. Copies share one pixel store until one of them is written; the written copy then
// gets its own store.
class Picture {
  public:
    Picture();  // the empty picture, 0 x 0

    // A picture whose rows are zero-filled. A store that cannot be made (or is unreasonably
    // large) is refused with the out-of-memory error. The geometry and format are the caller's
    // to check first (a reader judges its file's header): anything else is refused with
    // std::invalid_argument. A negative height, as a BMP file gives it, makes a top-down
    // picture whatever `order` says.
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

    // A number that changes whenever this picture's pixels are written, and that a copy shares
    // until then: a reader notes it, so that what it read beside the pixels (a file's own
    // bytes, say) is known to stand for them only while it is unchanged.
    std::uint64_t revision() const { return revision_; }

    // The rows in stored order (rowBytes() * height() bytes).
    std::span<const std::uint8_t> pixelBytes() const;
    // Counts as a write: own store, new revision.
    std::span<std::uint8_t> writablePixelBytes();

    // Stored row of the displayed row y (0 is the top row).
    const std::uint8_t* displayRow(std::int32_t y) const;

    // Pixel access, x from the left and y from the top. Out-of-range positions read as 0 and
    // are not written.
    ColourValue pixel(std::int32_t x, std::int32_t y) const;
    void setPixel(std::int32_t x, std::int32_t y, ColourValue value);

    // For rewriting every pixel in one sweep: `source` holds the pixels as they are, `target`
    // is this picture's own store to write into (the same memory when the store was not
    // shared; otherwise a new, uninitialised store, so nothing is copied first). A new store's
    // pages are each faulted in on first write, which for a large picture costs more than the
    // pass: `spare`, when it is held nowhere else and has this picture's size, is taken as the
    // new store instead, whatever it holds. It is dropped when the store was not shared.
    struct Rewrite {
        std::shared_ptr<const PixelStore> keepSourceAlive;
        const std::uint8_t* source = nullptr;
        std::uint8_t* target = nullptr;
    };
    Rewrite beginRewrite(std::shared_ptr<PixelStore> spare = nullptr);

    // Empties this picture. Its store is returned when no other picture shares it, for a later
    // rewrite to take as its spare; null otherwise.
    std::shared_ptr<PixelStore> releaseStore();

    // The displayed row y as 0xFFRRGGBB words, width() of them, for painting.
    void readRowArgb32(std::int32_t y, std::uint32_t* out) const;

    // True when both share one pixel store (no pixel has been written since they were copied).
    bool sharesPixelsWith(const Picture& other) const;

  private:
    // Gives this picture its own store (copying the pixels when asked) and a new revision.
    void prepareForWrite(bool keepPixels, std::shared_ptr<PixelStore> spare = nullptr);
    bool contains(std::int32_t x, std::int32_t y) const;
    std::size_t storedRowIndex(std::int32_t y) const;

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    PixelFormat format_;
    RowOrder order_ = RowOrder::BottomUp;
    std::vector<TableEntry> colourTable_;
    std::size_t rowBytes_ = 0;
    std::uint64_t revision_ = 0;
    std::shared_ptr<PixelStore> store_;
};

}  // namespace recolor
