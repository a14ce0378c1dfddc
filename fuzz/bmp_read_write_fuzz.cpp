// Reads arbitrary bytes as a BMP file, then uses the picture as the window would: pixel
// reads, painting rows, one pixel write, and writing it back. A rewritten picture must read
// back with the same geometry and pixel bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "files/memory_stream.h"
#include "formats/bmp/bmp_details.h"
#include "formats/bmp/bmp_reader.h"
#include "formats/bmp/bmp_writer.h"
#include "fuzz/fuzz_checks.h"
#include "picture/errors.h"

namespace {

using namespace recolor;
using fuzz::isUsersMessage;
using fuzz::require;

std::vector<std::uint8_t> written(const PictureFile& file) {
    MemoryByteSink sink;
    writeBmp(file, sink);
    return sink.take();
}

void usePixels(PictureFile file) {
    Picture& picture = file.picture;
    const std::int32_t w = picture.width();
    const std::int32_t h = picture.height();
    ColourValue sum = 0;
    for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}, {w, h}, {-1, 0}}) {
        sum ^= picture.pixel(x, y);
    }
    // A few header bytes can claim a hundred million pixels; paint every row of pictures up
    // to about a million pixels and an even spread of rows beyond, to keep each input fast.
    constexpr std::int64_t kPaintedPixels = std::int64_t{1} << 20;
    const std::int64_t pixels = std::int64_t{w} * h;
    const auto step = static_cast<std::int32_t>(std::max<std::int64_t>(1, pixels / kPaintedPixels));
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    for (std::int32_t y = 0; y < h; y += step) {
        picture.readRowArgb32(y, row.data());
    }

    const Picture untouched = picture;
    picture.setPixel(w / 2, h / 2, sum ^ 0x123456);
    require(!picture.sharesPixelsWith(untouched));

    // Written pixels are written as they are now, never as the file copy that was read.
    const auto bytes = written(file);
    MemoryByteSource source(bytes);
    require(bytes.empty() || bytes[0] == 'B');
    const Picture again = readBmp(source).picture;
    require(again.width() == w && again.height() == h);
    require(again.bitsPerPixel() == picture.bitsPerPixel());
    require(again.rowOrder() == picture.rowOrder());
    const auto before = picture.pixelBytes();
    const auto after = again.pixelBytes();
    require(std::equal(before.begin(), before.end(), after.begin(), after.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source({data, size});
    PictureFile file;
    try {
        file = readBmp(source);
    } catch (const PictureFileError& error) {
        require(isUsersMessage(error.what()));
        return 0;
    }
    const auto bytes = written(file);
    if (bmpDetailsOf(file).fileCopy) {
        require(bytes.size() == size && std::memcmp(bytes.data(), data, size) == 0);
    }
    if (!file.picture.empty()) {
        usePixels(file);
    }
    return 0;
}
