#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/picture_file.h"

namespace recolor {

// The kind of header a BMP file was read with; a core-header picture is written back with one.
enum class HeaderKind { Info, Core };

// What a BMP file holds besides its picture, for writing it back as it came.
struct BmpDetails {
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    // These two, and the file copy, speak for the pixels as read: the writer uses them only
    // while the picture's revision is still `revision`.
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
    HeaderKind headerKind = HeaderKind::Info;
    // Decoded from compressed rows and held at 32 bits per pixel; written uncompressed.
    bool decodedFromCompressed = false;
    // The whole file as read, for a file with compressed rows.
    std::shared_ptr<const std::vector<std::uint8_t>> fileCopy;
    // The picture's revision when it was read.
    std::uint64_t revision = 0;
    // How the rows of a file streamed a band at a time were stored; a whole picture holds its
    // own.
    RowOrder streamedOrder = RowOrder::BottomUp;
};

// The details a BMP file was read with, or the defaults of a picture that came from elsewhere.
inline const BmpDetails& bmpDetailsOf(const PictureFile& file) {
    static const BmpDetails kNone;
    return file.bmp ? *file.bmp : kNone;
}

}  // namespace recolor
