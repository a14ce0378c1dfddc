#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/metadata.h"
#include "picture/picture.h"

namespace recolor {

// The kinds of picture file recolor reads and writes, one row each in the format table.
enum class PictureFormat { Bmp, Png, Jpeg, Webp, Tiff, Avif, Heic };

// What only the BMP codec reads and writes (formats/bmp/bmp_details.h).
struct BmpDetails;

// A picture as read from a file of any format, with what only that format knows travelling
// beside it. Pictures decoded from PNG, JPEG, WebP and TIFF are 24-bit, or 32-bit with opacity in
// the fourth byte, stored bottom-up as BMP files are, so that the conversions treat them
// exactly as BMP pictures.
struct PictureFile {
    Picture picture;
    PictureFormat format = PictureFormat::Bmp;
    PictureMetadata metadata;
    // A BMP file's header fields and, for compressed rows, the file itself; none for a picture
    // read from any other format. Never changed once read, so copies of the file share them.
    std::shared_ptr<const BmpDetails> bmp;
    // A WebP file stored losslessly; written back losslessly unless a quality is asked for.
    bool lossless = false;
    // What the reader passed over in a file it still read whole, worded for the user: shown
    // beside the conversion, never instead of it. Empty for a sound file.
    std::string warning;
};

// What a reader refuses from the header, before it decodes or allocates anything by it, beside
// the pixel store limit that always holds.
struct SizeLimits {
    std::uint64_t mostPixels = 0;   // 0 for none
    std::uint32_t largestSide = 0;  // 0 for none: that of the format the picture is written in
    std::string_view sideFormat;    // that format's name, "JPEG"
    // 0 for none. A picture of more pixels is refused with PictureBetterStreamed, after the
    // limits above, by a reader whose format could give its rows a band at a time.
    std::uint64_t mostHeldPixels = 0;
};

// What a reader throws for a picture beyond SizeLimits::mostHeldPixels: the caller reads it
// again a band of rows at a time rather than hold it whole.
struct PictureBetterStreamed {};

inline constexpr int kDefaultQuality = 90;

// How to write a picture.
struct EncodeSettings {
    PictureFormat format = PictureFormat::Bmp;
    int quality = kDefaultQuality;  // 1..100, JPEG, lossy WebP and lossy AVIF
    bool lossless = false;          // WebP and AVIF
};

}  // namespace recolor
