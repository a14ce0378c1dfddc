/*
 * Clips the exposed area to the picture and cuts it into tiles no larger than kPiecePixels. Each
 * tile's rows are converted into one reused buffer, which is then handed to the draw callback.
 */
#include "window/screen_pieces.h"

#include <algorithm>
#include <new>

#include "picture/row_converter.h"

namespace recolor {
namespace {

// The most pixels converted in one piece: a full-HD view in one piece, and a bound on the
// buffer however large the exposed area.
constexpr std::int64_t kPiecePixels = std::int64_t{1} << 21;
// Widest piece: with 4096 columns a piece holds 2^21 / 4096 = 512 rows.
constexpr std::int32_t kPieceColumns = 4096;

}  // namespace

void ScreenPieces::convert(const Picture& picture, const PixelArea& area, const Draw& draw) {
    const std::int32_t left = std::max(area.left, 0);
    const std::int32_t top = std::max(area.top, 0);
    // The ends are clipped in 64 bits, so left plus width cannot overflow.
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{area.left} + area.width, picture.width());
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{area.top} + area.height, picture.height());
    if (picture.empty() || right <= left || bottom <= top) return;
    const RowConverter converter(picture);
    const auto columns =
        static_cast<std::int32_t>(std::min<std::int64_t>(right - left, kPieceColumns));
    // Rows per piece keep each buffer within kPiecePixels, and there is at least one row. For
    // example, 1920 columns give 2097152 / 1920 = 1092 rows.
    const auto rows = static_cast<std::int32_t>(std::max<std::int64_t>(1, kPiecePixels / columns));
    for (std::int32_t y0 = top; y0 < bottom; y0 += rows) {
        const auto height = static_cast<std::int32_t>(std::min<std::int64_t>(rows, bottom - y0));
        for (std::int32_t x0 = left; x0 < right; x0 += columns) {
            const auto width =
                static_cast<std::int32_t>(std::min<std::int64_t>(columns, right - x0));
            std::uint32_t* out = buffer(std::int64_t{width} * height);
            // Without memory the remaining pieces are skipped; those already drawn stay.
            if (out == nullptr) return;
            for (std::int32_t y = 0; y < height; ++y) {
                std::uint32_t* line = out + static_cast<std::size_t>(y) * width;
                const std::uint8_t* row = picture.displayRow(y0 + y);
                if (row == nullptr) {
                    // A row the picture does not give shows as opaque black.
                    std::fill_n(line, width, 0xFF000000u);
                    continue;
                }
                converter.convert(row, x0, width, line);
            }
            draw({x0, y0, width, height}, out);
        }
    }
}

std::uint32_t* ScreenPieces::buffer(std::int64_t pixels) {
    if (bufferPixels_ < pixels) {
        buffer_.reset();  // the old one goes before the new one comes
        // Zeroed before allocating, so a failure leaves no size recorded for a freed buffer.
        bufferPixels_ = 0;
        try {
            buffer_ =
                std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(pixels));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        bufferPixels_ = pixels;
    }
    // The buffer only grows; a smaller piece reuses it.
    return buffer_.get();
}

}  // namespace recolor
