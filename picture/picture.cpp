#include "picture/picture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "picture/errors.h"
#include "picture/pixel_codec.h"
#include "picture/pixel_store.h"
#include "picture/row_converter.h"

namespace recolor {
namespace {

// The formats a picture holds: any depth without masks, and 16 or 32 bits with them; opacity
// only in a plain 32-bit pixel.
bool holdsFormat(const PixelFormat& format) {
    switch (format.bitsPerPixel) {
        case 1:
        case 4:
        case 8:
        case 24:
            return !format.masks && !format.alpha;
        case 16:
            return !format.alpha;
        case 32:
            return !(format.masks && format.alpha);
        default:
            return false;
    }
}

// Each picture's writes get a revision no other write has had, so that no two different
// sets of pixels share one.
std::uint64_t nextRevision() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t rowBytesOf(std::int32_t width, int bitsPerPixel) {
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel) + 31) /
           32 * 4;
}

}  // namespace

Picture::Picture() = default;

Picture Picture::create(std::int32_t width, std::int32_t height, PixelFormat format, RowOrder order,
                        std::vector<TableEntry> colourTable) {
    if (width <= 0 || height == 0 || !holdsFormat(format)) {
        throw std::invalid_argument("no picture of that size and format");
    }
    // A negative height is the file's way of saying the rows run top-down.
    const std::uint64_t rows =
        height < 0
            ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(height))
            : static_cast<std::uint64_t>(height);
    const std::uint64_t rowBytes = rowBytesOf(width, format.bitsPerPixel);
    if (rowBytes > kMaxPixelStoreBytes / rows) {
        failOutOfMemory();
    }
    auto store = PixelStore::allocateZeroed(rowBytes * rows);

    Picture picture;
    picture.width_ = width;
    picture.height_ = static_cast<std::int32_t>(rows);
    picture.format_ = format;
    picture.order_ = height < 0 ? RowOrder::TopDown : order;
    picture.colourTable_ = std::move(colourTable);
    picture.rowBytes_ = static_cast<std::size_t>(rowBytes);
    picture.store_ = std::move(store);
    picture.revision_ = nextRevision();
    return picture;
}

std::span<const std::uint8_t> Picture::pixelBytes() const {
    if (!store_) {
        return {};
    }
    return {store_->data(), store_->size()};
}

std::span<std::uint8_t> Picture::writablePixelBytes() {
    if (!store_) {
        return {};
    }
    prepareForWrite(true);
    return {store_->data(), store_->size()};
}

Picture::Rewrite Picture::beginRewrite(std::shared_ptr<PixelStore> spare) {
    if (!store_) {
        return {};
    }
    Rewrite rewrite;
    // Only a shared store is replaced; holding a reference to an unshared one would make it
    // look shared and cost a new store on every pass.
    if (store_.use_count() > 1) rewrite.keepSourceAlive = store_;
    rewrite.source = store_->data();
    prepareForWrite(false, std::move(spare));
    rewrite.target = store_->data();
    return rewrite;
}

std::shared_ptr<PixelStore> Picture::releaseStore() {
    std::shared_ptr<PixelStore> store = std::move(store_);
    *this = Picture();
    if (store.use_count() > 1) return nullptr;
    return store;
}

void Picture::prepareForWrite(bool keepPixels, std::shared_ptr<PixelStore> spare) {
    if (store_.use_count() > 1) {
        // A spare someone else still holds could be read or written behind this picture's back.
        const bool spareFits =
            spare != nullptr && spare.use_count() == 1 && spare->size() == store_->size();
        auto own = spareFits ? std::move(spare) : PixelStore::allocate(store_->size());
        if (keepPixels) {
            std::memcpy(own->data(), store_->data(), store_->size());
        }
        store_ = std::move(own);
    }
    revision_ = nextRevision();
}

const std::uint8_t* Picture::displayRow(std::int32_t y) const {
    if (!store_ || y < 0 || y >= height_) {
        return nullptr;
    }
    return store_->data() + storedRowIndex(y) * rowBytes_;
}

std::size_t Picture::storedRowIndex(std::int32_t y) const {
    return static_cast<std::size_t>(order_ == RowOrder::BottomUp ? height_ - 1 - y : y);
}

bool Picture::contains(std::int32_t x, std::int32_t y) const {
    return store_ && x >= 0 && x < width_ && y >= 0 && y < height_;
}

ColourValue Picture::pixel(std::int32_t x, std::int32_t y) const {
    if (!contains(x, y)) {
        return 0;
    }
    const PixelCodec codec(*this);
    return packColour(codec.decode(codec.load(displayRow(y), x)));
}

void Picture::setPixel(std::int32_t x, std::int32_t y, ColourValue value) {
    if (!contains(x, y)) {
        return;
    }
    prepareForWrite(true);
    const PixelCodec codec(*this);
    std::uint8_t* row = store_->data() + storedRowIndex(y) * rowBytes_;
    codec.store(row, x, codec.encode(resolveColour(value), codec.load(row, x)));
}

void Picture::readRowArgb32(std::int32_t y, std::uint32_t* out) const {
    const std::uint8_t* row = displayRow(y);
    if (row == nullptr) {
        std::fill_n(out, std::max(width_, 0), 0xFF000000u);
        return;
    }
    RowConverter(*this).convert(row, out);
}

bool Picture::sharesPixelsWith(const Picture& other) const {
    return store_ != nullptr && store_ == other.store_;
}

}  // namespace recolor
