#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "formats/coded_rows.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "formats/row_stream.h"
#include "formats/tiff/tiff_codec.h"
#include "formats/tiff/tiff_exif.h"
#include "formats/tiff/tiff_io.h"
#include "picture/channel_layout.h"

// The TIFF reader: the first directory's samples, in strips or tiles, planes interleaved, made
// into the picture's BGR or BGRA rows one row at a time.
namespace recolor {
namespace {

// What this reader does not take, said as libtiff would say what it cannot read.
[[noreturn]] void refuse(std::string_view reason = "sample layout not supported") {
    failUndecodable(formatRow(PictureFormat::Tiff).title, reason);
}

// How the file's samples make the picture's pixels.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bits = 8;      // of each sample: 1 to 16
    unsigned samples = 3;   // of each pixel in the file
    unsigned colours = 3;   // 1 grey or palette, 3 RGB, 4 CMYK; the first extra sample is opacity
    bool separate = false;  // each sample in a plane of its own
    bool whiteIsZero = false;
    bool palette = false;
    bool alpha = false;
    bool associated = false;  // colours premultiplied by opacity
    // Decoded by libtiff's RGBA interface, which converts what the rows here do not: old-style
    // JPEG, and YCbCr without JPEG compression, whose colour samples cover several pixels.
    bool throughRgba = false;
    // Signed samples are taken as their offset from the most negative value: that value is
    // black (or none), 0 the middle and the most positive one white, in their order. Done by
    // flipping the sign bit of the two's complement value.
    std::uint32_t signFlip = 0;
    std::uint32_t largest = 255;                               // a sample's largest value
    std::array<std::array<std::uint8_t, 3>, 256> colourMap{};  // RGB of each palette index
};

std::uint8_t to8Bits(std::uint32_t value, unsigned bits) {
    if (bits == 8) return static_cast<std::uint8_t>(value);
    return nearest8Bits(value, bits);
}

// The palette of a file with `bits`-bit indices. Old writers stored 8-bit values in the 16-bit
// table; a table without any value above 255 is taken for one, as other readers take it.
// Otherwise each entry's high byte is its 8-bit value, as libtiff's RGBA reader and Pillow take
// it: writers store v as v x 256 (Pillow) or v x 257, and both give v.
void readColourMap(TIFF* tiff, Layout& layout) {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 || red == nullptr ||
        green == nullptr || blue == nullptr) {
        refuse("palette without a colour map");
    }
    const std::size_t entries = std::size_t{1} << layout.bits;
    bool sixteen = false;
    for (std::size_t i = 0; i < entries; ++i) {
        sixteen = sixteen || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    }
    const unsigned shift = sixteen ? 8 : 0;
    for (std::size_t i = 0; i < entries; ++i) {
        layout.colourMap[i] = {static_cast<std::uint8_t>(red[i] >> shift),
                               static_cast<std::uint8_t>(green[i] >> shift),
                               static_cast<std::uint8_t>(blue[i] >> shift)};
    }
}

// What the first directory describes, or the invalid-bitmap refusal for what is not read:
// samples that are not integers of 1 to 16 bits, and colour models beside grey, palette, RGB,
// CMYK and YCbCr.
Layout layoutOf(TIFF* tiff) {
    Layout layout;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t sampleFormat = 0;
    std::uint16_t planes = 0;
    std::uint16_t photometric = 0;
    std::uint16_t compression = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) == 0 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) == 0 ||
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 0) {
        refuse("no width, height or photometric interpretation");
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (bits < 1 || bits > 16) refuse();
    const bool signedSamples = sampleFormat == SAMPLEFORMAT_INT;
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID && !signedSamples) {
        refuse();
    }
    if (signedSamples) layout.signFlip = 1u << (bits - 1);
    layout.bits = bits;
    layout.samples = samples;
    layout.largest = (1u << bits) - 1;
    layout.separate = planes == PLANARCONFIG_SEPARATE;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
            layout.whiteIsZero = true;
            [[fallthrough]];
        case PHOTOMETRIC_MINISBLACK:
            layout.colours = 1;
            break;
        case PHOTOMETRIC_PALETTE:
            if (bits > 8 || signedSamples) refuse();
            layout.colours = 1;
            layout.palette = true;
            readColourMap(tiff, layout);
            break;
        case PHOTOMETRIC_RGB:
            break;
        case PHOTOMETRIC_SEPARATED: {
            std::uint16_t inks = 0;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
            if (inks != INKSET_CMYK) refuse("inks other than CMYK");
            layout.colours = 4;
            break;
        }
        case PHOTOMETRIC_YCBCR:
            // libjpeg turns it into RGB; libtiff's RGBA interface undoes the subsampling of
            // the other compressions.
            if (bits != 8 || layout.separate || signedSamples) refuse();
            if (compression != COMPRESSION_JPEG) {
                layout.throughRgba = true;
            } else if (TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) == 0) {
                refuse();
            }
            break;
        default:
            refuse("photometric interpretation not supported");
    }
    // Old-style JPEG hands over its samples as they are coded, subsampled and in strips of its
    // own: only libtiff's RGBA interface makes pixels of them.
    if (compression == COMPRESSION_OJPEG) {
        if (bits != 8 || signedSamples || layout.palette || layout.colours == 4) refuse();
        layout.throughRgba = true;
    }
    // Planes are interleaved byte by byte. The RGBA interface premultiplies opacity; files of
    // those kinds with opacity are refused rather than read with other rounding.
    if (layout.samples < layout.colours || (layout.separate && bits % 8 != 0)) refuse();
    if (layout.throughRgba && layout.samples > layout.colours) refuse();
    if (layout.samples > layout.colours) {
        // Any first extra sample is opacity, as other readers take it: writers often leave
        // it unspecified.
        std::uint16_t extras = 0;
        std::uint16_t* kinds = nullptr;
        layout.alpha = true;
        if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds) != 0 && extras > 0 &&
            kinds != nullptr) {
            layout.associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    return layout;
}

std::uint32_t sampleAt(const std::uint8_t* row, std::size_t index, unsigned bits) {
    if (bits == 8) return row[index];
    if (bits == 16) {
        // libtiff has put the samples in this machine's byte order.
        std::uint16_t value = 0;
        std::memcpy(&value, row + 2 * index, 2);
        return value;
    }
    // Other widths are packed from the most significant bit, across bytes where they fall;
    // only the bytes the sample touches are read.
    const std::size_t bit = index * bits;
    const std::size_t first = bit / 8;
    const std::size_t last = (bit + bits - 1) / 8;
    std::uint32_t window = 0;
    for (std::size_t i = first; i <= last; ++i) window = window << 8 | row[i];
    const auto unused = static_cast<unsigned>((last + 1) * 8 - bit - bits);
    return (window >> unused) & ((1u << bits) - 1);
}

std::uint8_t inkless(std::uint8_t ink, std::uint8_t black) {
    return static_cast<std::uint8_t>(((255 - ink) * (255 - black) + 127) / 255);
}

// One row of `count` pixels of the file's samples, interleaved, as BGR or BGRA.
void convertRow(const Layout& layout, const std::uint8_t* in, std::uint32_t count,
                std::uint8_t* out) {
    const unsigned outBytes = layout.alpha ? 4 : 3;
    const unsigned samples = layout.samples;
    if (layout.bits == 8 && !layout.associated && !layout.palette && !layout.whiteIsZero &&
        layout.colours != 4 && layout.signFlip == 0) {
        for (std::uint32_t x = 0; x < count; ++x, in += samples, out += outBytes) {
            const unsigned last = layout.colours - 1;
            out[0] = in[last];
            out[1] = in[last / 2];
            out[2] = in[0];
            if (layout.alpha) out[3] = in[layout.colours];
        }
        return;
    }
    std::uint32_t value[4] = {};
    for (std::uint32_t x = 0; x < count; ++x, out += outBytes) {
        const std::size_t first = std::size_t{x} * samples;
        for (unsigned c = 0; c < layout.colours; ++c)
            value[c] = sampleAt(in, first + c, layout.bits) ^ layout.signFlip;
        const std::uint32_t alpha =
            layout.alpha ? sampleAt(in, first + layout.colours, layout.bits) ^ layout.signFlip
                         : layout.largest;
        if (layout.whiteIsZero) value[0] = layout.largest - value[0];
        if (layout.associated && !layout.palette) {
            for (unsigned c = 0; c < layout.colours; ++c) {
                value[c] = alpha == 0 ? 0
                                      : std::min<std::uint32_t>(
                                            layout.largest,
                                            (value[c] * layout.largest + alpha / 2) / alpha);
            }
        }
        if (layout.palette) {
            const auto& rgb = layout.colourMap[value[0]];
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
        } else if (layout.colours == 4) {
            const std::uint8_t black = to8Bits(value[3], layout.bits);
            out[0] = inkless(to8Bits(value[2], layout.bits), black);
            out[1] = inkless(to8Bits(value[1], layout.bits), black);
            out[2] = inkless(to8Bits(value[0], layout.bits), black);
        } else {
            const unsigned last = layout.colours - 1;
            out[0] = to8Bits(value[last], layout.bits);
            out[1] = to8Bits(value[last / 2], layout.bits);
            out[2] = to8Bits(value[0], layout.bits);
        }
        if (layout.alpha) out[3] = to8Bits(alpha, layout.bits);
    }
}

// A buffer for decoded strips or tiles, refused before allocating beyond kLargestTiffBlock.
std::unique_ptr<std::uint8_t[]> bufferOf(std::uint64_t bytes) {
    if (bytes == 0 || bytes > kLargestTiffBlock) failOutOfMemory();
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bytes));
}

// Reads the same strip or tile of every plane and interleaves their samples into `target`;
// `planeBytes` is one plane's share.
template <typename ReadPlane>
bool readPlanes(const Layout& layout, std::uint64_t planeBytes, std::uint8_t* scratch,
                std::uint8_t* target, ReadPlane readPlane) {
    if (!layout.separate) return readPlane(0u, target);
    const unsigned sampleBytes = layout.bits / 8;
    const std::uint64_t values = planeBytes / sampleBytes;
    for (unsigned s = 0; s < layout.samples; ++s) {
        if (!readPlane(s, scratch)) return false;
        for (std::uint64_t i = 0; i < values; ++i) {
            std::memcpy(target + (i * layout.samples + s) * sampleBytes, scratch + i * sampleBytes,
                        sampleBytes);
        }
    }
    return true;
}

bool readStrips(TIFF* tiff, const Layout& layout, RowsFromTop rows) {
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, layout.height);
    // One plane's row; the interleaved row holds all of them.
    const std::uint64_t planeRowBytes = TIFFScanlineSize64(tiff);
    const std::uint64_t rowBytes = planeRowBytes * (layout.separate ? layout.samples : 1);
    if (planeRowBytes == 0 || rowBytes > kLargestTiffBlock / rowsPerStrip) failOutOfMemory();
    const auto band = bufferOf(rowBytes * rowsPerStrip);
    const auto scratch = layout.separate ? bufferOf(planeRowBytes * rowsPerStrip) : nullptr;
    const std::uint32_t strips = (layout.height - 1) / rowsPerStrip + 1;
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        const std::uint32_t top = strip * rowsPerStrip;
        const std::uint32_t count = std::min(rowsPerStrip, layout.height - top);
        const auto planeBytes = static_cast<tmsize_t>(planeRowBytes * count);
        const bool read =
            readPlanes(layout, planeRowBytes * count, scratch.get(), band.get(),
                       [&](unsigned plane, std::uint8_t* target) {
                           return TIFFReadEncodedStrip(tiff, plane * strips + strip, target,
                                                       planeBytes) == planeBytes;
                       });
        if (!read) return false;
        for (std::uint32_t y = 0; y < count; ++y) {
            convertRow(layout, band.get() + y * rowBytes, layout.width, rows.row(top + y));
        }
    }
    return true;
}

bool readTiles(TIFF* tiff, const Layout& layout, RowsFromTop rows) {
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const std::uint64_t planeRowBytes = TIFFTileRowSize64(tiff);
    const std::uint64_t planeBytes = TIFFTileSize64(tiff);
    if (tileWidth == 0 || tileHeight == 0 || planeRowBytes == 0 ||
        planeBytes != planeRowBytes * tileHeight) {
        refuse("invalid tile size");
    }
    const unsigned planes = layout.separate ? layout.samples : 1;
    const std::uint64_t rowBytes = planeRowBytes * planes;
    if (planeBytes > kLargestTiffBlock / planes) failOutOfMemory();
    const auto tile = bufferOf(planeBytes * planes);
    const auto scratch = layout.separate ? bufferOf(planeBytes) : nullptr;
    const unsigned outBytes = layout.alpha ? 4 : 3;
    for (std::uint32_t top = 0; top < layout.height; top += tileHeight) {
        for (std::uint32_t left = 0; left < layout.width; left += tileWidth) {
            const bool read = readPlanes(
                layout, planeBytes, scratch.get(), tile.get(),
                [&](unsigned plane, std::uint8_t* target) {
                    const std::uint32_t index = TIFFComputeTile(tiff, left, top, 0, plane);
                    return TIFFReadEncodedTile(tiff, index, target,
                                               static_cast<tmsize_t>(planeBytes)) ==
                           static_cast<tmsize_t>(planeBytes);
                });
            if (!read) return false;
            const std::uint32_t count = std::min(tileWidth, layout.width - left);
            const std::uint32_t tileRows = std::min(tileHeight, layout.height - top);
            for (std::uint32_t y = 0; y < tileRows; ++y) {
                convertRow(layout, tile.get() + y * rowBytes, count,
                           rows.row(top + y) + std::size_t{left} * outBytes);
            }
            // Stops at the last column before `left` could wrap around.
            if (layout.width - left <= tileWidth) break;
        }
        if (layout.height - top <= tileHeight) break;
    }
    return true;
}

struct RgbaImageEnd {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Through libtiff's RGBA interface, a strip or tile high band at a time, in the rows' stored
// order: the orientation asked for is the file's own, so that nothing is turned, as elsewhere.
bool readThroughRgba(TIFF* tiff, const Layout& layout, RowsFromTop rows) {
    char reason[1024] = {};
    if (TIFFRGBAImageOK(tiff, reason) == 0) refuse(reason);
    TIFFRGBAImage image{};
    if (TIFFRGBAImageBegin(&image, tiff, 1, reason) == 0) return false;
    const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
    image.req_orientation = image.orientation;
    std::uint32_t band = 0;
    if (TIFFIsTiled(tiff) != 0) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
    }
    band = std::clamp<std::uint32_t>(band, 1, layout.height);
    const std::uint64_t bandPixels = std::uint64_t{layout.width} * band;
    if (bandPixels > kLargestTiffBlock / sizeof(std::uint32_t)) failOutOfMemory();
    const auto raster = bufferOf(bandPixels * sizeof(std::uint32_t));
    auto* pixels = reinterpret_cast<std::uint32_t*>(raster.get());
    for (std::uint32_t top = 0; top < layout.height; top += band) {
        const std::uint32_t count = std::min(band, layout.height - top);
        image.row_offset = static_cast<int>(top);
        image.col_offset = 0;
        if (TIFFRGBAImageGet(&image, pixels, layout.width, count) == 0) return false;
        for (std::uint32_t y = 0; y < count; ++y) {
            const std::uint32_t* in = pixels + std::size_t{y} * layout.width;
            std::uint8_t* out = rows.row(top + y);
            for (std::uint32_t x = 0; x < layout.width; ++x, out += 3) {
                out[0] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
                out[1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
                out[2] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
            }
        }
    }
    return true;
}

// Whether every strip or tile lies inside the file: one that reaches past its end was cut off.
bool dataWithinFile(TIFF* tiff, std::uint64_t fileBytes) {
    const std::uint32_t pieces = TIFFNumberOfStrips(tiff);
    for (std::uint32_t i = 0; i < pieces; ++i) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
        const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &failed);
        if (failed != 0) return true;  // libtiff judges it when it reads
        if (offset > fileBytes || bytes > fileBytes - offset) return false;
    }
    return true;
}

// Whether the file holds pages beyond the first. Reduced copies of the first, previews that
// some writers chain behind it, are not pages; thumbnails in SubIFDs are not in the chain at
// all. Only the first few directories are looked at, so that a long chain costs little. A
// directory that cannot be read makes the file a broken one.
bool hasSeveralPages(TIFF* tiff, const TiffState& state) {
    if (TIFFLastDirectory(tiff) != 0) return false;
    constexpr tdir_t kLookedAt = 8;
    const tdir_t count = TIFFNumberOfDirectories(tiff);
    if (count > kLookedAt) return true;
    bool several = false;
    for (tdir_t page = 1; page < count && !several; ++page) {
        std::uint32_t kind = 0;
        if (TIFFSetDirectory(tiff, page) == 0) throwReadFailure(state);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SUBFILETYPE, &kind);
        several = (kind & FILETYPE_REDUCEDIMAGE) == 0;
    }
    if (count > 1 && TIFFSetDirectory(tiff, 0) == 0) throwReadFailure(state);
    return several;
}

// The most bytes a strip or a row of tiles streamed may decode to: held at once, they are
// what streaming costs beyond its bands.
constexpr std::uint64_t kLargestStreamedPiece = std::uint64_t{64} << 20;

// Whether convertRow() takes the rows as they are decoded, a row at a time, in the file's
// order, and simply: 8 or 16 bits of grey or RGB, with or without opacity, interleaved.
bool streamable(const Layout& layout) {
    return !layout.throughRgba && !layout.separate && !layout.palette && layout.signFlip == 0 &&
           (layout.bits == 8 || layout.bits == 16) && (layout.colours == 1 || layout.colours == 3);
}

// The file's rows as decoded a piece at a time: a strip, or a row of tiles side by side.
class StreamedPieces {
  public:
    StreamedPieces(TIFF* tiff, const Layout& layout, const TiffState& state)
        : tiff_(tiff), layout_(layout), state_(state), tiled_(TIFFIsTiled(tiff) != 0) {
        std::uint64_t bytes = 0;
        if (tiled_) {
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth_);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &pieceRows_);
            rowBytes_ = TIFFTileRowSize64(tiff);
            tileBytes_ = TIFFTileSize64(tiff);
            if (tileWidth_ == 0 || pieceRows_ == 0 || rowBytes_ == 0 ||
                tileBytes_ != rowBytes_ * pieceRows_) {
                throw RowsOutOfOrder();
            }
            const std::uint64_t across = (std::uint64_t{layout.width} - 1) / tileWidth_ + 1;
            if (tileBytes_ > kLargestStreamedPiece / across) throw RowsOutOfOrder();
            bytes = tileBytes_ * across;
        } else {
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &pieceRows_);
            pieceRows_ = std::clamp<std::uint32_t>(pieceRows_, 1, layout.height);
            rowBytes_ = TIFFScanlineSize64(tiff);
            if (rowBytes_ == 0 || rowBytes_ > kLargestStreamedPiece / pieceRows_) {
                throw RowsOutOfOrder();
            }
            bytes = rowBytes_ * pieceRows_;
        }
        // libtiff holds a strip's or a tile's coded bytes while it decodes them.
        const std::uint32_t count = TIFFNumberOfStrips(tiff);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (TIFFGetStrileByteCount(tiff, i) > kLargestStreamedPiece) throw RowsOutOfOrder();
        }
        buffer_.resize(static_cast<std::size_t>(bytes));
    }

    // Converts row `y` into `out`, decoding the piece that holds it when it is not held.
    void convert(std::uint32_t y, std::uint8_t* out) {
        if (y < top_ || y >= end_) decodePieceOf(y);
        const std::uint64_t inPiece = y - top_;
        if (!tiled_) {
            convertRow(layout_, buffer_.data() + inPiece * rowBytes_, layout_.width, out);
            return;
        }
        const unsigned outBytes = layout_.alpha ? 4 : 3;
        const std::uint8_t* tile = buffer_.data() + inPiece * rowBytes_;
        for (std::uint32_t left = 0; left < layout_.width; tile += tileBytes_) {
            const std::uint32_t count = std::min(tileWidth_, layout_.width - left);
            convertRow(layout_, tile, count, out + std::size_t{left} * outBytes);
            left += count;
        }
    }

  private:
    void decodePieceOf(std::uint32_t y) {
        top_ = y / pieceRows_ * pieceRows_;
        end_ = top_ + std::min(pieceRows_, layout_.height - top_);
        if (!tiled_) {
            const auto bytes = static_cast<tmsize_t>(rowBytes_ * (end_ - top_));
            const std::uint32_t strip = y / pieceRows_;
            if (TIFFReadEncodedStrip(tiff_, strip, buffer_.data(), bytes) != bytes) fail();
            return;
        }
        std::uint8_t* tile = buffer_.data();
        for (std::uint32_t left = 0; left < layout_.width; tile += tileBytes_) {
            const auto bytes = static_cast<tmsize_t>(tileBytes_);
            if (TIFFReadTile(tiff_, tile, left, top_, 0, 0) != bytes) fail();
            left += std::min(tileWidth_, layout_.width - left);
        }
    }

    [[noreturn]] void fail() const { throwReadFailure(state_); }

    TIFF* tiff_;
    const Layout& layout_;
    const TiffState& state_;
    bool tiled_;
    std::uint32_t tileWidth_ = 0;
    std::uint32_t pieceRows_ = 0;
    std::uint64_t rowBytes_ = 0;   // of a row of the strip, or of one tile
    std::uint64_t tileBytes_ = 0;  // each tile's share of the buffer
    std::uint32_t top_ = 0;
    std::uint32_t end_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

PictureFile streamTiff(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                       RowTarget& target) {
    if (!source.readsAt()) throw RowsOutOfOrder();
    TiffState state;
    state.source = &source;
    state.sourceBytes = fileBytes;
    const TiffHandle tiff = openTiff(state, "rm");
    if (tiff == nullptr) throwReadFailure(state);
    if (hasSeveralPages(tiff.get(), state)) throw PictureFileError(kSeveralPicturesMessage);
    PictureFile result;
    result.format = PictureFormat::Tiff;
    // The EXIF settings come from a directory of their own: libtiff is taken back to the
    // picture's before its layout, which sets how libjpeg gives the samples, is read.
    result.metadata = tiffMetadataOf(tiff.get());
    if (TIFFSetDirectory(tiff.get(), 0) == 0) throwReadFailure(state);
    const Layout layout = layoutOf(tiff.get());
    checkSizeLimits(limits, layout.width, layout.height);
    if (layout.width == 0 || layout.height == 0 || !streamable(layout) || state.cutShort ||
        !dataWithinFile(tiff.get(), fileBytes)) {
        throw RowsOutOfOrder();
    }
    StreamedPieces pieces(tiff.get(), layout, state);

    target.begin(
        {PictureFormat::Tiff, layout.width, layout.height, layout.alpha, result.metadata, nullptr});
    const std::uint32_t band = target.bandRows();
    for (std::uint32_t y = 0; y < layout.height;) {
        const std::uint32_t end = std::min(layout.height, y + band);
        const RowsFromTop rows = target.rowsToFill(y, end);
        for (std::uint32_t r = y; r < end; ++r) pieces.convert(r, rows.row(r));
        target.rowsFilled(end);
        y = end;
    }
    // libtiff passes over a tag it cannot read, as the whole picture's reading does.
    if (state.cutShort) throwReadFailure(state);
    return result;
}

PictureFile decodeTiff(std::span<const std::uint8_t> file, const SizeLimits& limits) {
    TiffState state;
    state.input = file;
    const TiffHandle tiff = openTiff(state, "rm");
    if (tiff == nullptr) throwReadFailure(state);
    if (hasSeveralPages(tiff.get(), state)) throw PictureFileError(kSeveralPicturesMessage);
    const Layout layout = layoutOf(tiff.get());
    checkSizeLimits(limits, layout.width, layout.height);
    if (!fitsStoreLimit(layout.width, layout.height, layout.alpha)) failOutOfMemory();
    if (!dataWithinFile(tiff.get(), file.size())) throw PictureFileError(kReadErrorMessage);

    PictureFile result;
    result.format = PictureFormat::Tiff;
    result.picture = decodeTarget(layout.width, layout.height, layout.alpha);
    const RowsFromTop rows = writableRowsFromTop(result.picture);
    const bool read = layout.throughRgba             ? readThroughRgba(tiff.get(), layout, rows)
                      : TIFFIsTiled(tiff.get()) != 0 ? readTiles(tiff.get(), layout, rows)
                                                     : readStrips(tiff.get(), layout, rows);
    // libtiff passes over a tag it cannot read; a file that ends before its tags do is cut
    // short all the same.
    if (!read || state.cutShort) throwReadFailure(state);
    result.metadata = tiffMetadataOf(tiff.get());
    return result;
}

}  // namespace recolor
