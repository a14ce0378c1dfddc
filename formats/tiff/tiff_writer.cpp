#include <tiffio.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "formats/coded_rows.h"
#include "formats/exif.h"
#include "formats/format_errors.h"
#include "formats/tiff/tiff_codec.h"
#include "formats/tiff/tiff_exif.h"
#include "formats/tiff/tiff_io.h"

// The TIFF writer: one directory of 8-bit RGB or RGBA strips, Deflate with the horizontal
// predictor, the metadata beside them.
namespace recolor {
namespace {

// libdeflate's level 2: on a 6000 x 4000 photograph about 2.8 times as fast as libtiff's
// default level 6, for a file about 8 % larger, as for PNG.
constexpr int kCompressionLevel = 2;
// Rows written in one strip: about 64 KiB, enough for Deflate's 32 KiB window.
constexpr std::uint64_t kStripBytes = 64 * 1024;
// Beside the rows, the header, the directory and the strip tables: more than any picture
// the store holds needs.
constexpr std::uint64_t kDirectoryBytes = 1u << 20;
constexpr std::uint64_t kLargestClassicFile = 0xFFFFFFFF;

// Strips of whole rows from the top, as RGB or RGBA.
bool writeStrips(TIFF* tiff, const EncoderRows& rows, unsigned samples) {
    const std::uint64_t rowBytes = std::uint64_t{rows.width} * samples;
    const auto rowsPerStrip = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(kStripBytes / rowBytes, 1, rows.height));
    if (TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) == 0) return false;
    std::vector<std::uint8_t> strip(rowBytes * rowsPerStrip);
    const std::uint32_t strips = (rows.height - 1) / rowsPerStrip + 1;
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t top = s * rowsPerStrip;
        const std::uint32_t count = std::min(rowsPerStrip, rows.height - top);
        for (std::uint32_t y = top; y < top + count; ++y) {
            putInRgbOrder(rows, y, strip.data() + (y - top) * rowBytes);
        }
        const auto bytes = static_cast<tmsize_t>(rowBytes * count);
        if (TIFFWriteEncodedStrip(tiff, s, strip.data(), bytes) != bytes) return false;
    }
    return true;
}

bool writeAll(TIFF* tiff, const EncoderRows& rows, const PictureMetadata& metadata) {
    if (rows.width == 0 || rows.height == 0) return false;
    const ExifFields exif = readExifFields(metadata.exif);
    const std::uint64_t settingsAt =
        exif.settings.empty() ? 0 : writeExifDirectory(tiff, exif.settings);
    const std::uint16_t samples = rows.alpha ? 4 : 3;
    const std::uint16_t unassociated[] = {EXTRASAMPLE_UNASSALPHA};
    bool set = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, rows.width) != 0 &&
               TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows.height) != 0 &&
               TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) != 0 &&
               TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) != 0 &&
               TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) != 0 &&
               TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) != 0 &&
               TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) != 0 &&
               TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) != 0 &&
               TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, kCompressionLevel) != 0;
    if (rows.alpha) set = set && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, unassociated) != 0;
    if (!metadata.iccProfile.empty()) {
        set = set && TIFFSetField(tiff, TIFFTAG_ICCPROFILE,
                                  static_cast<std::uint32_t>(metadata.iccProfile.size()),
                                  metadata.iccProfile.data()) != 0;
    }
    if (!metadata.xmp.empty()) {
        set = set &&
              TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(metadata.xmp.size()),
                           metadata.xmp.data()) != 0;
    }
    set = set && setExifTags(tiff, exif);
    if (settingsAt != 0) set = set && TIFFSetField(tiff, TIFFTAG_EXIFIFD, settingsAt) != 0;
    return set && writeStrips(tiff, rows, samples) && TIFFWriteDirectory(tiff) != 0;
}

}  // namespace

void encodeTiff(const EncoderRows& rows, const PictureMetadata& metadata,
                const EncodeSettings& /*settings*/, ByteSink& sink) {
    std::vector<std::uint8_t> output;
    TiffState state;
    state.output = &output;
    // A classic file's offsets are 32 bits. Deflate never makes the rows much larger than
    // they are raw, so a file that could pass 4 GiB is written as BigTIFF; the 2 GiB store
    // keeps every picture today well below that.
    const std::uint64_t rawBytes = std::uint64_t{rows.width} * rows.height * (rows.alpha ? 4 : 3);
    const std::uint64_t mostBytes = rawBytes + rawBytes / 64 + metadata.iccProfile.size() +
                                    metadata.xmp.size() + metadata.exif.size() + kDirectoryBytes;
    {
        const TiffHandle tiff = openTiff(state, mostBytes > kLargestClassicFile ? "w8" : "w");
        if (tiff == nullptr || !writeAll(tiff.get(), rows, metadata)) {
            if (state.outputFailure) std::rethrow_exception(state.outputFailure);
            if (state.outOfMemory) failOutOfMemory();
            throw PictureFileError(kWriteErrorMessage);
        }
    }
    if (state.outputFailure) std::rethrow_exception(state.outputFailure);
    sink.write(output);
}

}  // namespace recolor
