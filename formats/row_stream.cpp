#include "formats/row_stream.h"

#include <algorithm>

#include "formats/icc_profile.h"

namespace recolor {
namespace {

// A band's bytes at most, and its rows at most: a 30000-pixel row of RGB fills a band with 11.
constexpr std::uint64_t kBandBytes = std::uint64_t{1} << 20;
constexpr std::uint32_t kMostBandRows = 64;
// Bands in the ring: one being filled, one being written, and room for either side to run
// ahead while the other is held up, as three threads on two processors take turns: 16 MB at
// most, and fewer bands keep the processors waiting for each other.
constexpr std::uint32_t kBandsInRing = 16;

}  // namespace

std::uint32_t bandRowsFor(std::uint64_t rowBytes) {
    if (rowBytes == 0) return kMostBandRows;
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(kBandBytes / rowBytes, 1, kMostBandRows));
}

void BandedRows::begin(const RowsHead& head) {
    const std::uint32_t width = head.width;
    const std::uint32_t height = head.height;
    const bool alpha = head.alpha;
    const std::uint64_t rowBytes = std::uint64_t{width} * (alpha ? 4 : 3);
    const std::uint32_t bandRows = fixedBandRows_ != 0 ? fixedBandRows_ : bandRowsFor(rowBytes);
    // The JPEG encoder waits for kRowsPassedOnAtOnce rows before it releases any, while the
    // decoder fills whole bands: the ring holds both.
    std::uint32_t bands = kBandsInRing;
    while (bands * bandRows < kRowsPassedOnAtOnce + bandRows) ++bands;
    // A picture shorter than the ring is held whole.
    const std::uint32_t ringRows = std::min(bands * bandRows, std::max<std::uint32_t>(height, 1));
    Picture ring =
        Picture::create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(ringRows),
                        PixelFormat{alpha ? 32 : 24, {}, alpha}, RowOrder::TopDown);
    RowsHead kept = head;
    // What readPicture() does to a whole file's.
    keepOnlyRgbProfile(kept.before);
    progress_.begin([&] {
        head_ = std::move(kept);
        bandRows_ = bandRows;
        ringRows_ = ringRows;
        ring_ = std::move(ring);
        ringTop_ = ring_.writablePixelBytes().data();
    });
}

bool BandedRows::anyTranslucent(std::uint32_t place, std::uint32_t count) const {
    const std::size_t rowBytes = ring_.rowBytes();
    const std::size_t pixelBytes = std::size_t{head_.width} * 4;
    for (std::uint32_t y = place; y < place + count; ++y) {
        const std::uint8_t* row = ringTop_ + rowBytes * y;
        for (std::size_t i = 3; i < pixelBytes; i += 4) {
            if (row[i] != 0xFF) return true;
        }
    }
    return false;
}

RowsFromTop BandedRows::rowsToFill(std::uint32_t first, std::uint32_t end) {
    const std::size_t place = first % ringRows_;
    if (end <= first || end - first > bandRows_ || place + (end - first) > ringRows_) {
        throw std::logic_error("a band beyond the ring");
    }
    progress_.waitUnlessGivenUp([&] { return std::uint64_t{released_} + ringRows_ >= end; });
    const auto rowBytes = static_cast<std::ptrdiff_t>(ring_.rowBytes());
    return {ringTop_ + rowBytes * static_cast<std::ptrdiff_t>(place), rowBytes, first};
}

void BandedRows::rowsFilled(std::uint32_t end) {
    progress_.goOn();
    while (converted_ < end) {
        // Up to the ring's end at most: the rows after it are held from its start.
        const std::uint32_t place = converted_ % ringRows_;
        const std::uint32_t count = std::min(end - converted_, ringRows_ - place);
        // The conversion leaves the fourth byte as it is.
        if (watchOpacity_ && head_.alpha && anyTranslucent(place, count)) throw OpacityTurnedUp{};
        arrived_(ring_, place, count);
        converted_ += count;
    }
    progress_.rowsReady(end);
}

EncoderRows BandedRows::rows(bool translucent) const {
    EncoderRows rows;
    rows.width = head_.width;
    rows.height = head_.height;
    rows.bytesPerPixel = head_.alpha ? 4 : 3;
    rows.alpha = head_.alpha && translucent;
    rows.top = ringTop_;
    rows.stride = static_cast<std::ptrdiff_t>(ring_.rowBytes());
    rows.ringRows = ringRows_;
    rows.arriving = this;
    rows.bmp = head_.bmp.get();
    return rows;
}

void BandedRows::releaseRows(std::uint32_t end) const {
    progress_.update([&] {
        if (end <= released_) return false;
        released_ = end;
        // The reader waits for whole bands.
        return end % bandRows_ == 0 || end == head_.height;
    });
}

void HeadProbe::begin(const RowsHead& head) {
    head_ = head;
    head_.before = {};
    if (!wanted_(head)) throw RowsOutOfOrder();
    throw HeadRead{};
}

RowsFromTop HeadProbe::rowsToFill(std::uint32_t /*first*/, std::uint32_t /*end*/) {
    throw std::logic_error("rows asked for after the header");
}

void HeadProbe::rowsFilled(std::uint32_t /*end*/) {
    throw std::logic_error("rows read after the header");
}

}  // namespace recolor
