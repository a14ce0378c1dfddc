#include "formats/avif/avif_codec.h"

#include <avif/avif.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/processors.h"
#include "formats/exif.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "picture/channel_layout.h"
#include "picture/pixel_store.h"

namespace recolor {
namespace {

// libavif 1.x's own mapping of a 1..100 quality onto AV1's quantizers 0..63 (best to worst),
// so that a quality means what it will mean with a newer library: 90 is quantizer 6.
constexpr int kWorstQuantizer = 63;
int quantizerOf(int quality) { return ((100 - quality) * kWorstQuantizer + 50) / 100; }

// The encoder's speed, 0 (slowest) to 10: see the table in docs/performance.md.
constexpr int kEncoderSpeed = 8;

struct DecoderRelease {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
struct EncoderRelease {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct ImageRelease {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct OutputRelease {
    void operator()(avifRWData* data) const { avifRWDataFree(data); }
};

int threadCount() { return static_cast<int>(availableProcessors()); }

// The reason shown is the result's name, then the decoder's diagnostic where it has one
// ("BMFF parsing failed: Box[ipma] ...").
[[noreturn]] void throwReadFailure(avifResult result, const avifDecoder* decoder = nullptr) {
    if (result == AVIF_RESULT_TRUNCATED_DATA) throw PictureFileError(kReadErrorMessage);
    if (result == AVIF_RESULT_OUT_OF_MEMORY) failOutOfMemory();
    std::string reason = avifResultToString(result);
    if (decoder != nullptr && decoder->diag.error[0] != '\0') {
        const auto& text = decoder->diag.error;
        reason += ": ";
        reason.append(std::begin(text), std::find(std::begin(text), std::end(text), '\0'));
    }
    failUndecodable(formatRow(PictureFormat::Avif).title, reason);
}

void check(avifResult result, const avifDecoder* decoder = nullptr) {
    if (result != AVIF_RESULT_OK) throwReadFailure(result, decoder);
}

// The Exif item without what comes before its TIFF header. This libavif drops the item's
// leading offset of that header but keeps whatever the writer put between the two: phones put
// "Exif\0\0" there, as JPEG does. A libavif that hands the item as stored keeps the offset too.
std::vector<std::uint8_t> tiffStructureOf(const avifRWData& exif) {
    const std::span<const std::uint8_t> block(exif.data, exif.size);
    const auto isTiff = [](std::span<const std::uint8_t> bytes) {
        return startsWith(bytes, std::string_view("II*\0", 4)) ||
               startsWith(bytes, std::string_view("MM\0*", 4));
    };
    if (block.empty() || isTiff(block)) return {block.begin(), block.end()};
    if (startsWith(block,
                   std::string_view(reinterpret_cast<const char*>(kExifMark), sizeof(kExifMark)))) {
        return exifWithoutMark(block);
    }
    if (block.size() < 4) return {};
    const std::uint64_t offset =
        (std::uint64_t{block[0]} << 24) | (block[1] << 16) | (block[2] << 8) | block[3];
    if (offset > block.size() - 4) return {};
    return exifWithoutMark(block.subspan(4 + offset));
}

PictureMetadata metadataOf(const avifImage& image) {
    PictureMetadata metadata;
    metadata.iccProfile.assign(image.icc.data, image.icc.data + image.icc.size);
    metadata.exif = tiffStructureOf(image.exif);
    metadata.xmp.assign(image.xmp.data, image.xmp.data + image.xmp.size);
    return metadata;
}

// The rows of a picture stored bottom-up, written by the library from the lowest address as
// if top-down, put the right way up.
void turnRowsOver(Picture& picture) {
    const std::span<std::uint8_t> bytes = picture.writablePixelBytes();
    const std::size_t rowBytes = picture.rowBytes();
    std::size_t top = 0;
    std::size_t bottom = static_cast<std::size_t>(picture.height() - 1);
    for (; top < bottom; ++top, --bottom) {
        std::swap_ranges(bytes.begin() + std::ptrdiff_t(top * rowBytes),
                         bytes.begin() + std::ptrdiff_t((top + 1) * rowBytes),
                         bytes.begin() + std::ptrdiff_t(bottom * rowBytes));
    }
}

// 10- and 12-bit channels to the nearest 8-bit value.
void roundInto(const avifRGBImage& rgb, int channels, const RowsFromTop& rows) {
    const std::size_t values = std::size_t{rgb.width} * static_cast<std::size_t>(channels);
    for (std::uint32_t y = 0; y < rgb.height; ++y) {
        const auto* in =
            reinterpret_cast<const std::uint16_t*>(rgb.pixels + std::size_t{rgb.rowBytes} * y);
        std::uint8_t* out = rows.row(y);
        for (std::size_t i = 0; i < values; ++i) {
            out[i] = nearest8Bits(in[i], rgb.depth);
        }
    }
}

// Converts the decoded YUV through the file's own matrix and range into the picture.
void convertInto(const avifImage& image, bool alpha, Picture& picture) {
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, &image);
    rgb.format = alpha ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
    rgb.depth = image.depth;
    if (image.depth == 8) {
        // Straight into the picture, its rows from the lowest address, then turned over.
        rgb.pixels = picture.writablePixelBytes().data();
        rgb.rowBytes = static_cast<std::uint32_t>(picture.rowBytes());
        check(avifImageYUVToRGB(&image, &rgb));
        if (picture.rowOrder() == RowOrder::BottomUp) turnRowsOver(picture);
        return;
    }
    // Our own buffer: the library's allocator ends the process when memory runs out.
    const std::size_t values = std::size_t{rgb.width} * (alpha ? 4 : 3);
    std::vector<std::uint16_t> deep(values * rgb.height);
    rgb.pixels = reinterpret_cast<std::uint8_t*>(deep.data());
    rgb.rowBytes = static_cast<std::uint32_t>(values * sizeof(std::uint16_t));
    check(avifImageYUVToRGB(&image, &rgb));
    roundInto(rgb, alpha ? 4 : 3, writableRowsFromTop(picture));
}

// The clean aperture, the part of the coded picture the file shows, which libavif reports but
// does not cut out. Its rectangle is worked out as libheif works it out, so that the picture
// is what heif-convert gives: the centre and sides as exact fractions, the left side rounded
// toward zero and the top to the nearest row, each far side the near one plus the width (or
// height) less one, rounded to the nearest, then kept within the picture. None where the file
// has none or an unusable one (a side or denominator not above zero, nothing left inside the
// picture): the picture is then shown whole, as avifdec shows it.
struct Aperture {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A fraction's value rounded as libheif rounds: toward zero, or to the nearest.
__extension__ typedef __int128 Wide;  // products of two 32-bit fractions
Wide roundedDown(Wide numerator, Wide denominator) { return numerator / denominator; }
Wide rounded(Wide numerator, Wide denominator) {
    return (numerator + denominator / 2) / denominator;
}

// The near side and the count of one direction from its side and offset fractions, or none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> apertureSpan(
    std::uint32_t size, std::uint32_t sideN, std::uint32_t sideD, std::uint32_t offsetN,
    std::uint32_t offsetD, bool nearestNearSide) {
    const auto side = static_cast<std::int32_t>(sideN);
    const auto sideDen = static_cast<std::int32_t>(sideD);
    const auto offset = static_cast<std::int32_t>(offsetN);
    const auto offsetDen = static_cast<std::int32_t>(offsetD);
    if (side <= 0 || sideDen <= 0 || offsetDen <= 0) return std::nullopt;
    // near = offset + (size - 1) / 2 - (side - 1) / 2 = offset + (size - side) / 2
    const Wide denominator = Wide{2} * offsetDen * sideDen;
    const Wide numerator =
        Wide{2} * offset * sideDen + (Wide{size} * sideDen - Wide{side}) * offsetDen;
    Wide nearSide =
        nearestNearSide ? rounded(numerator, denominator) : roundedDown(numerator, denominator);
    Wide farSide = rounded(Wide{side} - sideDen + nearSide * sideDen, sideDen);
    nearSide = std::max<Wide>(nearSide, 0);
    farSide = std::min<Wide>(farSide, Wide{size} - 1);
    if (nearSide > farSide) return std::nullopt;
    return std::pair(static_cast<std::uint32_t>(nearSide),
                     static_cast<std::uint32_t>(farSide - nearSide + 1));
}

std::optional<Aperture> apertureOf(const avifImage& image) {
    if ((image.transformFlags & AVIF_TRANSFORM_CLAP) == 0) return std::nullopt;
    const avifCleanApertureBox& clap = image.clap;
    const auto across =
        apertureSpan(image.width, clap.widthN, clap.widthD, clap.horizOffN, clap.horizOffD, false);
    const auto down =
        apertureSpan(image.height, clap.heightN, clap.heightD, clap.vertOffN, clap.vertOffD, true);
    if (!across || !down) return std::nullopt;
    return Aperture{across->first, down->first, across->second, down->second};
}

Picture cropped(Picture& stored, const Aperture& aperture, bool alpha) {
    Picture result = decodeTarget(aperture.width, aperture.height, alpha);
    const RowsFromTop from = writableRowsFromTop(stored);
    const RowsFromTop to = writableRowsFromTop(result);
    const std::size_t pixelBytes = alpha ? 4 : 3;
    for (std::uint32_t y = 0; y < aperture.height; ++y) {
        std::copy_n(from.row(aperture.top + y) + std::size_t{aperture.left} * pixelBytes,
                    std::size_t{aperture.width} * pixelBytes, to.row(y));
    }
    return result;
}

// The file's own rotation (quarter turns anticlockwise) and mirroring, which libavif reports
// but does not apply. As HEIF orders these properties, the rotation comes first.
struct Turn {
    int quarters = 0;
    int mirror = -1;  // -1 none, 0 top and bottom exchanged, 1 left and right
    bool any() const { return quarters != 0 || mirror >= 0; }
    bool swapsSides() const { return quarters % 2 != 0; }
};

Turn turnOf(const avifImage& image) {
    Turn turn;
    if ((image.transformFlags & AVIF_TRANSFORM_IROT) != 0) turn.quarters = image.irot.angle & 3;
    if ((image.transformFlags & AVIF_TRANSFORM_IMIR) != 0) turn.mirror = image.imir.mode & 1;
    return turn;
}

// A new picture of `stored` turned, pixel by pixel: each pixel of the result is looked up where
// it came from, the mirroring undone first.
Picture turned(Picture& stored, const Turn& turn, bool alpha) {
    const auto width = static_cast<std::uint32_t>(stored.width());
    const auto height = static_cast<std::uint32_t>(stored.height());
    const std::uint32_t outWidth = turn.swapsSides() ? height : width;
    const std::uint32_t outHeight = turn.swapsSides() ? width : height;
    Picture result = decodeTarget(outWidth, outHeight, alpha);
    const RowsFromTop from = writableRowsFromTop(stored);
    const RowsFromTop to = writableRowsFromTop(result);
    const std::size_t pixelBytes = alpha ? 4 : 3;
    for (std::uint32_t y = 0; y < outHeight; ++y) {
        std::uint8_t* out = to.row(y);
        for (std::uint32_t x = 0; x < outWidth; ++x, out += pixelBytes) {
            std::uint32_t rx = x;
            std::uint32_t ry = y;
            if (turn.mirror == 0) ry = outHeight - 1 - y;
            if (turn.mirror == 1) rx = outWidth - 1 - x;
            std::uint32_t sx = rx;
            std::uint32_t sy = ry;
            if (turn.quarters == 1) {
                sx = width - 1 - ry;
                sy = rx;
            } else if (turn.quarters == 2) {
                sx = width - 1 - rx;
                sy = height - 1 - ry;
            } else if (turn.quarters == 3) {
                sx = ry;
                sy = height - 1 - rx;
            }
            std::copy_n(from.row(sy) + sx * pixelBytes, pixelBytes, out);
        }
    }
    return result;
}

// The rows as the library takes them: from the top at a forward stride, as they are unless the
// picture is stored bottom-up, then copied into `copy`.
const std::uint8_t* forwardRows(const EncoderRows& rows, std::vector<std::uint8_t>& copy) {
    if (rows.stride > 0) return rows.top;
    const std::size_t rowBytes = std::size_t{rows.width} * std::size_t(rows.bytesPerPixel);
    copy.resize(rowBytes * rows.height);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        std::copy_n(rows.row(y), rowBytes, copy.begin() + std::ptrdiff_t(y * rowBytes));
    }
    return copy.data();
}

void setMetadata(avifImage& image, const PictureMetadata& metadata) {
    if (!metadata.iccProfile.empty()) {
        avifImageSetProfileICC(&image, metadata.iccProfile.data(), metadata.iccProfile.size());
    }
    if (!metadata.exif.empty()) {
        avifImageSetMetadataExif(&image, metadata.exif.data(), metadata.exif.size());
        // The library also turns the block's orientation into the file's own rotation and
        // mirroring, which AVIF readers follow where they ignore EXIF (browsers do); a reader
        // that applies them sets the orientation to 1, as ours does, and nothing turns twice.
    }
    if (!metadata.xmp.empty()) {
        avifImageSetMetadataXMP(&image, metadata.xmp.data(), metadata.xmp.size());
    }
}

}  // namespace

PictureFile decodeAvif(std::span<const std::uint8_t> file, const SizeLimits& limits) {
    const std::unique_ptr<avifDecoder, DecoderRelease> decoder(avifDecoderCreate());
    if (!decoder) failOutOfMemory();
    decoder->maxThreads = threadCount();
    // The sides AV1 holds, and the most pixels this libavif decodes at all (it refuses a higher
    // limit); a smaller picture is judged below against the limits and the store, from the
    // parsed header and before anything is decoded.
    decoder->imageDimensionLimit = kLargestAvifSide;
    decoder->imageSizeLimit = AVIF_DEFAULT_IMAGE_SIZE_LIMIT;
    // Files from older writers lack properties that later rules require (the pixel
    // information, the alpha plane's own size); their pictures are sound.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    check(avifDecoderSetIOMemory(decoder.get(), file.data(), file.size()));
    const avifResult parsed = avifDecoderParse(decoder.get());
    // A picture beyond those library limits is told only by its diagnostic text.
    if (parsed == AVIF_RESULT_BMFF_PARSE_FAILED &&
        std::string_view(decoder->diag.error).find("too large") != std::string_view::npos) {
        failOutOfMemory();
    }
    check(parsed, decoder.get());
    if (decoder->imageCount > 1) throw PictureFileError(kSeveralPicturesMessage);

    const avifImage& header = *decoder->image;
    const bool alpha = decoder->alphaPresent != 0;
    // A quarter turn swaps the sides, which the limits take alike; the picture turned must fit
    // the store as well as the picture as stored.
    checkSizeLimits(limits, header.width, header.height);
    if (!fitsStoreLimit(header.width, header.height, alpha) ||
        !fitsStoreLimit(header.height, header.width, alpha)) {
        failOutOfMemory();
    }
    check(avifDecoderNextImage(decoder.get()), decoder.get());

    const avifImage& image = *decoder->image;
    PictureFile result;
    result.format = PictureFormat::Avif;
    result.picture = decodeTarget(image.width, image.height, alpha);
    convertInto(image, alpha, result.picture);
    result.metadata = metadataOf(image);
    // Cut to its clean aperture, then turned as the file says, in the order HEIF gives these
    // properties, as HEIC pictures come from their library, and so upright.
    if (const std::optional<Aperture> aperture = apertureOf(image)) {
        if (aperture->width != image.width || aperture->height != image.height) {
            result.picture = cropped(result.picture, *aperture, alpha);
        }
    }
    const Turn turn = turnOf(image);
    if (turn.any()) {
        result.picture = turned(result.picture, turn, alpha);
        markUpright(result.metadata.exif);
    }
    return result;
}

void encodeAvif(const EncoderRows& rows, const PictureMetadata& metadata,
                const EncodeSettings& settings, ByteSink& sink) {
    const bool lossless = settings.lossless;
    // Beyond this AV1 has no room, and the library would refuse.
    if (rows.width > kLargestAvifSide || rows.height > kLargestAvifSide) {
        throw PictureFileError(kWriteErrorMessage);
    }
    // Lossy pictures share their colour between 2 x 2 pixels, as JPEG and WebP do: a third
    // smaller for the same quality. Lossless needs every pixel's colour, and the green, blue and
    // red channels stored as they are rather than through a matrix that rounds.
    const std::unique_ptr<avifImage, ImageRelease> image(
        avifImageCreate(rows.width, rows.height, 8,
                        lossless ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420));
    if (!image) failOutOfMemory();
    image->yuvRange = AVIF_RANGE_FULL;
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    image->matrixCoefficients =
        lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;
    setMetadata(*image, metadata);

    std::vector<std::uint8_t> copy;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = rows.bytesPerPixel == 3 ? AVIF_RGB_FORMAT_BGR : AVIF_RGB_FORMAT_BGRA;
    rgb.ignoreAlpha = rows.alpha ? AVIF_FALSE : AVIF_TRUE;
    rgb.pixels = const_cast<std::uint8_t*>(forwardRows(rows, copy));
    rgb.rowBytes = static_cast<std::uint32_t>(
        rows.stride > 0 ? rows.stride : std::ptrdiff_t(rows.width) * rows.bytesPerPixel);
    const avifResult converted = avifImageRGBToYUV(image.get(), &rgb);
    if (converted == AVIF_RESULT_OUT_OF_MEMORY) failOutOfMemory();
    if (converted != AVIF_RESULT_OK) throw PictureFileError(kWriteErrorMessage);

    const std::unique_ptr<avifEncoder, EncoderRelease> encoder(avifEncoderCreate());
    if (!encoder) failOutOfMemory();
    encoder->maxThreads = threadCount();
    encoder->speed = kEncoderSpeed;
    const int quantizer = lossless ? AVIF_QUANTIZER_LOSSLESS : quantizerOf(settings.quality);
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    // Opacity is kept exactly, as WebP keeps it.
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;

    avifRWData output = AVIF_DATA_EMPTY;
    const std::unique_ptr<avifRWData, OutputRelease> release(&output);
    const avifResult written = avifEncoderWrite(encoder.get(), image.get(), &output);
    if (written == AVIF_RESULT_OUT_OF_MEMORY) failOutOfMemory();
    if (written != AVIF_RESULT_OK) throw PictureFileError(kWriteErrorMessage);
    sink.write({output.data, output.size});
}

}  // namespace recolor
