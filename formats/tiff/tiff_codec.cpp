#include "formats/tiff/tiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "picture/channel_layout.h"
#include "picture/little_endian.h"
#include "picture/pixel_store.h"

// libtiff reads and writes through the procedures below over the file in memory, and reports
// its failures through a handler per open file that only takes notes, so that it prints
// nothing and several files can be read at once.
namespace recolor {
namespace {

// No single block libtiff allocates (a tag's values, a strip's compressed bytes) and no strip
// or tile buffer of ours is larger than the largest picture store.
constexpr std::uint64_t kLargestBlock = kMaxPixelStoreBytes;
// libdeflate's level 2: on a 6000 x 4000 photograph about 2.8 times as fast as libtiff's
// default level 6, for a file about 8 % larger, as for PNG.
constexpr int kCompressionLevel = 2;
// Rows written in one strip: about 64 KiB, enough for Deflate's 32 KiB window.
constexpr std::uint64_t kStripBytes = 64 * 1024;
// Beside the rows, the header, the directory and the strip tables: more than any picture
// the store holds needs.
constexpr std::uint64_t kDirectoryBytes = 1u << 20;
constexpr std::uint64_t kLargestClassicFile = 0xFFFFFFFF;

// The file libtiff works on: the input, or the output as it grows. libtiff seeks both ways,
// and on writing goes back to fill in offsets.
struct TiffState {
    std::span<const std::uint8_t> input;
    std::vector<std::uint8_t>* output = nullptr;
    std::uint64_t position = 0;
    bool cutShort = false;  // a read asked for bytes past the end of the input
    bool outOfMemory = false;
    std::exception_ptr outputFailure;

    std::uint64_t size() const { return output != nullptr ? output->size() : input.size(); }
    const std::uint8_t* data() const { return output != nullptr ? output->data() : input.data(); }
};

TiffState& stateOf(thandle_t handle) { return *static_cast<TiffState*>(handle); }

tmsize_t readBytes(thandle_t handle, void* target, tmsize_t length) {
    TiffState& state = stateOf(handle);
    if (length < 0) return -1;
    const std::uint64_t size = state.size();
    const std::uint64_t available = state.position < size ? size - state.position : 0;
    const auto wanted = static_cast<std::uint64_t>(length);
    const std::uint64_t taken = std::min(wanted, available);
    if (taken < wanted) state.cutShort = true;
    if (taken > 0) std::memcpy(target, state.data() + state.position, taken);
    state.position += taken;
    return static_cast<tmsize_t>(taken);
}

tmsize_t writeBytes(thandle_t handle, void* bytes, tmsize_t length) {
    TiffState& state = stateOf(handle);
    if (state.output == nullptr || length < 0 || state.outputFailure) return -1;
    try {
        const std::uint64_t end = state.position + static_cast<std::uint64_t>(length);
        if (end > state.output->size()) state.output->resize(end);
        std::memcpy(state.output->data() + state.position, bytes, static_cast<std::size_t>(length));
        state.position = end;
        return length;
    } catch (...) {
        state.outputFailure = std::current_exception();
        return -1;
    }
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    TiffState& state = stateOf(handle);
    constexpr auto kFailed = static_cast<toff_t>(-1);
    // Beyond anything either side could hold; keeps every sum below from wrapping around.
    constexpr std::uint64_t kFarthest = std::uint64_t{1} << 48;
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = state.position;
    if (whence == SEEK_END) base = state.size();
    // A step back arrives as a huge unsigned offset.
    const auto step = static_cast<std::int64_t>(offset);
    if (whence != SEEK_SET && step < 0) {
        const std::uint64_t back = 0 - static_cast<std::uint64_t>(step);
        if (back > base) return kFailed;
        state.position = base - back;
        return state.position;
    }
    if (offset > kFarthest || base > kFarthest) return kFailed;
    state.position = base + offset;
    return state.position;
}

int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return stateOf(handle).size(); }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* userData, const char*, const char* format, va_list) {
    // libtiff's own refusal of a block over kLargestBlock, and a failed allocation. Its
    // "Failed to allocate memory" also stands for a count of zero in a broken file.
    for (const char* mark : {"Out of memory", "Not enough memory", "byte limit"}) {
        if (std::strstr(format, mark) != nullptr) {
            static_cast<TiffState*>(userData)->outOfMemory = true;
        }
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

struct FreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TiffHandle openTiff(TiffState& state, const char* mode) {
    // The handlers of each open file take every message; the process-wide ones, which print
    // to stderr, remain only for the few messages libtiff gives before a file is open.
    static const bool kSilenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    static_cast<void>(kSilenced);
    const std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
    if (options == nullptr) failOutOfMemory();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &state);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &state);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kLargestBlock));
    return TiffHandle(TIFFClientOpenExt("memory", mode, &state, readBytes, writeBytes, seekTo,
                                        closeNothing, sizeOf, mapNothing, unmapNothing,
                                        options.get()));
}

[[noreturn]] void throwReadFailure(const TiffState& state) {
    if (state.cutShort) throw PictureFileError(kReadErrorMessage);
    if (state.outOfMemory) failOutOfMemory();
    throw PictureFileError(kInvalidBitmapMessage);
}

[[noreturn]] void refuse() { throw PictureFileError(kInvalidBitmapMessage); }

// How the file's samples make the picture's pixels.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bits = 8;      // of each sample: 1, 2, 4, 8 or 16
    unsigned samples = 3;   // of each pixel in the file
    unsigned colours = 3;   // 1 grey or palette, 3 RGB, 4 CMYK; the first extra sample is opacity
    bool separate = false;  // each sample in a plane of its own
    bool whiteIsZero = false;
    bool palette = false;
    bool alpha = false;
    bool associated = false;                                   // colours premultiplied by opacity
    std::uint32_t largest = 255;                               // a sample's largest value
    std::array<std::array<std::uint8_t, 3>, 256> colourMap{};  // RGB of each palette index
};

std::uint8_t to8Bits(std::uint32_t value, unsigned bits) {
    if (bits == 8) return static_cast<std::uint8_t>(value);
    return nearest8Bits(value, bits);
}

// The palette of a file with `bits`-bit indices. Old writers stored 8-bit values in the 16-bit
// table; a table without any value above 255 is taken for one, as other readers take it.
void readColourMap(TIFF* tiff, Layout& layout) {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 || red == nullptr ||
        green == nullptr || blue == nullptr) {
        refuse();
    }
    const std::size_t entries = std::size_t{1} << layout.bits;
    bool sixteen = false;
    for (std::size_t i = 0; i < entries; ++i) {
        sixteen = sixteen || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    }
    for (std::size_t i = 0; i < entries; ++i) {
        const unsigned bits = sixteen ? 16 : 8;
        layout.colourMap[i] = {to8Bits(red[i], bits), to8Bits(green[i], bits),
                               to8Bits(blue[i], bits)};
    }
}

// What the first directory describes, or the invalid-bitmap refusal for what is not read:
// samples that are not unsigned integers of 1 to 16 bits, and colour models beside grey,
// palette, RGB, CMYK and JPEG's YCbCr.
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
        refuse();
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) refuse();
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID) refuse();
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
            if (bits > 8) refuse();
            layout.colours = 1;
            layout.palette = true;
            readColourMap(tiff, layout);
            break;
        case PHOTOMETRIC_RGB:
            break;
        case PHOTOMETRIC_SEPARATED: {
            std::uint16_t inks = 0;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
            if (inks != INKSET_CMYK) refuse();
            layout.colours = 4;
            break;
        }
        case PHOTOMETRIC_YCBCR:
            // libjpeg turns it into RGB; the other compressions would need the subsampling
            // undone here.
            if (compression != COMPRESSION_JPEG || bits != 8 || layout.separate) refuse();
            if (TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) == 0) refuse();
            break;
        default:
            refuse();
    }
    // Planes are interleaved byte by byte.
    if (layout.samples < layout.colours || (layout.separate && bits < 8)) refuse();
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
    const std::size_t bit = index * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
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
        layout.colours != 4) {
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
            value[c] = sampleAt(in, first + c, layout.bits);
        const std::uint32_t alpha =
            layout.alpha ? sampleAt(in, first + layout.colours, layout.bits) : layout.largest;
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

// A buffer for decoded strips or tiles, refused before allocating beyond kLargestBlock.
std::unique_ptr<std::uint8_t[]> bufferOf(std::uint64_t bytes) {
    if (bytes == 0 || bytes > kLargestBlock) failOutOfMemory();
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
    if (planeRowBytes == 0 || rowBytes > kLargestBlock / rowsPerStrip) failOutOfMemory();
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
        refuse();
    }
    const unsigned planes = layout.separate ? layout.samples : 1;
    const std::uint64_t rowBytes = planeRowBytes * planes;
    if (planeBytes > kLargestBlock / planes) failOutOfMemory();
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

// The directory's own tags that an EXIF block holds as well. Orientation 1 is what a file
// without the tag means, and many writers set it; it makes no block.
ExifFields exifFieldsOf(TIFF* tiff) {
    ExifFields fields;
    std::uint16_t orientation = 0;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) != 0 && orientation >= 2 &&
        orientation <= 8) {
        fields.orientation = orientation;
    }
    for (const std::uint16_t tag : kExifTextTags) {
        const char* text = nullptr;
        if (TIFFGetField(tiff, tag, &text) != 0 && text != nullptr && *text != '\0') {
            fields.texts.emplace_back(tag, text);
        }
    }
    return fields;
}

// The simplest fraction within `precision` of `value`, relative, that a TIFF fraction holds:
// libtiff keeps fractions as floating-point numbers, which would make 1/125 of a second
// 8589935/1073741824.
std::optional<std::array<std::uint32_t, 2>> fractionOf(double value, bool isSigned,
                                                       double precision) {
    const std::uint64_t largestTerm = isSigned ? 0x7FFFFFFF : 0xFFFFFFFF;
    const auto largest = static_cast<double>(largestTerm);
    const double magnitude = std::fabs(value);
    if (!std::isfinite(value) || (value < 0 && !isSigned) || magnitude > largest) {
        return std::nullopt;
    }
    // The continued fraction's convergents; each product stays below 2^64.
    std::uint64_t above[2] = {0, 1};
    std::uint64_t below[2] = {1, 0};
    double rest = magnitude;
    for (int term = 0; term < 64; ++term) {
        const double whole = std::floor(rest);
        if (whole > largest) break;
        const auto next = static_cast<std::uint64_t>(whole);
        const std::uint64_t numerator = next * above[1] + above[0];
        const std::uint64_t denominator = next * below[1] + below[0];
        if (numerator > largestTerm || denominator > largestTerm) break;
        above[0] = above[1];
        above[1] = numerator;
        below[0] = below[1];
        below[1] = denominator;
        const double error = std::fabs(double(numerator) / double(denominator) - magnitude);
        if (error <= magnitude * precision || rest == whole) break;
        rest = 1 / (rest - whole);
    }
    if (below[1] == 0) return std::nullopt;
    const auto numerator = static_cast<std::uint32_t>(above[1]);
    return std::array<std::uint32_t, 2>{value < 0 ? 0 - numerator : numerator,
                                        static_cast<std::uint32_t>(below[1])};
}

bool isFraction(TIFFDataType type) { return type == TIFF_RATIONAL || type == TIFF_SRATIONAL; }

// How many bytes each value of the type takes in a file, for the types of EXIF fields libtiff
// keeps as they are stored, or as floating-point numbers for fractions; 0 for the others.
std::size_t storedBytes(TIFFDataType type) {
    switch (type) {
        case TIFF_BYTE:
        case TIFF_SBYTE:
        case TIFF_UNDEFINED:
        case TIFF_ASCII:
            return 1;
        case TIFF_SHORT:
        case TIFF_SSHORT:
            return 2;
        case TIFF_LONG:
        case TIFF_SLONG:
            return 4;
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
            return 8;
        default:
            return 0;
    }
}

// The `count` values at `data`, as libtiff keeps them for the field, in a file's little-endian
// form; nothing for a type libtiff keeps otherwise.
std::vector<std::uint8_t> storedValues(const TIFFField* field, const void* data,
                                       std::uint32_t count) {
    const TIFFDataType type = TIFFFieldDataType(field);
    const int kept = TIFFFieldSetGetSize(field);
    std::vector<std::uint8_t> out;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < count; ++i, bytes += kept) {
        if (isFraction(type) && (kept == 4 || kept == 8)) {
            float single = 0;
            double value = 0;
            if (kept == 4) {
                std::memcpy(&single, bytes, 4);
                value = single;
            } else {
                std::memcpy(&value, bytes, 8);
            }
            const auto fraction =
                fractionOf(value, type == TIFF_SRATIONAL, kept == 4 ? 0x1p-24 : 0x1p-52);
            if (!fraction) return {};
            appendLittle(out, (*fraction)[0], 4);
            appendLittle(out, (*fraction)[1], 4);
        } else if (!isFraction(type) && storedBytes(type) == std::size_t(kept) && kept > 0) {
            std::uint32_t value = 0;
            if (kept == 1) value = bytes[0];
            if (kept == 2) {
                std::uint16_t shortValue = 0;
                std::memcpy(&shortValue, bytes, 2);
                value = shortValue;
            }
            if (kept == 4) std::memcpy(&value, bytes, 4);
            appendLittle(out, value, kept);
        } else {
            return {};
        }
    }
    return out;
}

// One field of the EXIF directory that libtiff has read, as a file stores it; nothing for a
// field libtiff does not know, or keeps in a way not read here.
std::optional<ExifSetting> settingOf(TIFF* tiff, std::uint32_t tag) {
    const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
    if (field == nullptr || TIFFFieldIsAnonymous(field) != 0 || tag > 0xFFFF ||
        std::find(std::begin(kExifOffsetTags), std::end(kExifOffsetTags), tag) !=
            std::end(kExifOffsetTags)) {
        return std::nullopt;
    }
    const TIFFDataType type = TIFFFieldDataType(field);
    ExifSetting setting;
    setting.tag = static_cast<std::uint16_t>(tag);
    setting.type = static_cast<std::uint16_t>(type);
    const int readCount = TIFFFieldReadCount(field);
    void* data = nullptr;
    if (type == TIFF_ASCII) {
        const char* text = nullptr;
        if (TIFFGetField(tiff, tag, &text) == 0 || text == nullptr) return std::nullopt;
        const std::size_t length = strnlen(text, kLargestExifSettings);
        if (length == 0 || length == kLargestExifSettings) return std::nullopt;
        setting.values.assign(text, text + length);
        setting.values.push_back(0);
        setting.count = static_cast<std::uint32_t>(setting.values.size());
        return setting;
    }
    if (TIFFFieldPassCount(field) != 0) {
        std::uint32_t count = 0;
        std::uint16_t shortCount = 0;
        const bool got = TIFFFieldSetGetCountSize(field) == 4
                             ? TIFFGetField(tiff, tag, &count, &data) != 0
                             : TIFFGetField(tiff, tag, &shortCount, &data) != 0;
        setting.count = std::max<std::uint32_t>(count, shortCount);
        if (!got) return std::nullopt;
    } else if (readCount == 1) {
        // One value, of the size libtiff keeps it in.
        alignas(8) std::array<std::uint8_t, 8> value{};
        data = value.data();
        setting.count = 1;
        if (TIFFFieldSetGetSize(field) > 8 || TIFFGetField(tiff, tag, data) == 0) {
            return std::nullopt;
        }
        setting.values = storedValues(field, data, 1);
        return setting.values.empty() ? std::nullopt : std::optional(setting);
    } else if (readCount > 1) {
        setting.count = static_cast<std::uint32_t>(readCount);
        if (TIFFGetField(tiff, tag, &data) == 0) return std::nullopt;
    }
    if (data == nullptr || setting.count == 0 ||
        std::uint64_t{setting.count} * storedBytes(type) > kLargestExifSettings) {
        return std::nullopt;
    }
    setting.values = storedValues(field, data, setting.count);
    if (setting.values.empty()) return std::nullopt;
    return setting;
}

// The fields of the EXIF directory at `offset`, which takes the place of the picture's
// directory in `tiff`. What libtiff refuses or does not know is left out.
std::vector<ExifSetting> settingsOf(TIFF* tiff, std::uint64_t offset) {
    std::vector<ExifSetting> settings;
    if (TIFFReadEXIFDirectory(tiff, offset) == 0) return settings;
    std::uint64_t bytes = 0;
    const int count = TIFFGetTagListCount(tiff);
    for (int i = 0; i < count; ++i) {
        std::optional<ExifSetting> setting = settingOf(tiff, TIFFGetTagListEntry(tiff, i));
        if (!setting || setting->values.size() > kLargestExifSettings - bytes) continue;
        bytes += setting->values.size();
        settings.push_back(std::move(*setting));
    }
    std::sort(settings.begin(), settings.end(),
              [](const ExifSetting& a, const ExifSetting& b) { return a.tag < b.tag; });
    return settings;
}

// The profile, the packet and the EXIF fields. The EXIF directory is read last: it takes the
// place of the picture's, whose tags are not read again.
PictureMetadata metadataOf(TIFF* tiff) {
    PictureMetadata metadata;
    std::uint32_t length = 0;
    void* data = nullptr;
    // A CMYK or grey profile is dropped with every reader's, by keepOnlyRgbProfile().
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) != 0 && data != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        metadata.iccProfile.assign(bytes, bytes + length);
    }
    data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &length, &data) != 0 && data != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        metadata.xmp.assign(bytes, bytes + length);
    }
    ExifFields fields = exifFieldsOf(tiff);
    std::uint64_t settingsAt = 0;
    if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &settingsAt) != 0 && settingsAt != 0) {
        fields.settings = settingsOf(tiff, settingsAt);
    }
    metadata.exif = exifBlockOf(fields);
    return metadata;
}

// The values of a setting stored as `type`, as libtiff keeps them for the field: `kept` bytes
// each, fractions as floating-point numbers. Nothing where a value is not one.
std::vector<std::uint8_t> keptValues(const ExifSetting& setting, TIFFDataType type, int kept) {
    const std::size_t stored = storedBytes(static_cast<TIFFDataType>(setting.type));
    std::vector<std::uint8_t> out;
    if (stored == 0) return out;
    auto readAt = [&](std::size_t at, std::size_t size) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= std::uint32_t{setting.values[at + i]} << (8 * i);
        return value;
    };
    for (std::size_t at = 0; at + stored <= setting.values.size(); at += stored) {
        std::array<std::uint8_t, 8> bytes{};
        if (isFraction(type)) {
            const std::uint32_t numerator = readAt(at, 4);
            const std::uint32_t denominator = readAt(at + 4, 4);
            if (denominator == 0) return {};
            const double value = type == TIFF_SRATIONAL
                                     ? double(static_cast<std::int32_t>(numerator)) /
                                           double(static_cast<std::int32_t>(denominator))
                                     : double(numerator) / double(denominator);
            const auto single = static_cast<float>(value);
            if (kept == 4) std::memcpy(bytes.data(), &single, 4);
            if (kept == 8) std::memcpy(bytes.data(), &value, 8);
        } else {
            // A SHORT value where the field is a LONG is widened, as libtiff reads it.
            const std::uint32_t value = readAt(at, stored);
            if (kept == 1) bytes[0] = static_cast<std::uint8_t>(value);
            if (kept == 2) {
                const auto shortValue = static_cast<std::uint16_t>(value);
                std::memcpy(bytes.data(), &shortValue, 2);
            }
            if (kept == 4) std::memcpy(bytes.data(), &value, 4);
        }
        out.insert(out.end(), bytes.begin(), bytes.begin() + kept);
    }
    return out;
}

// Sets one setting of the EXIF directory being made, where libtiff knows the tag as an EXIF
// field whose type and count the stored ones fit; false for any other.
bool setSetting(TIFF* tiff, const ExifSetting& setting) {
    const TIFFField* field = TIFFFindField(tiff, setting.tag, TIFF_ANY);
    if (field == nullptr || TIFFFieldIsAnonymous(field) != 0) return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    const int count = TIFFFieldWriteCount(field);
    const bool passCount = TIFFFieldPassCount(field) != 0;
    const bool widened =
        type == TIFF_LONG && setting.type == TIFF_SHORT && !passCount && count == 1;
    if ((setting.type != type && !widened) || setting.count == 0 ||
        setting.values.size() !=
            std::uint64_t{setting.count} * storedBytes(static_cast<TIFFDataType>(setting.type))) {
        return false;
    }
    if (type == TIFF_ASCII) {
        const auto end = std::find(setting.values.begin(), setting.values.end(), 0);
        const std::string text(setting.values.begin(), end);
        return !text.empty() && TIFFSetField(tiff, setting.tag, text.c_str()) != 0;
    }
    const int kept = TIFFFieldSetGetSize(field);
    const bool keptAsRead =
        isFraction(type) ? kept == 4 || kept == 8 : std::size_t(kept) == storedBytes(type);
    if (!keptAsRead) return false;
    std::vector<std::uint8_t> values = keptValues(setting, type, kept);
    if (values.empty()) return false;
    if (passCount) {
        if (count == TIFF_VARIABLE2)
            return TIFFSetField(tiff, setting.tag, setting.count, values.data()) != 0;
        return setting.count <= 0xFFFF &&
               TIFFSetField(tiff, setting.tag, static_cast<int>(setting.count), values.data()) != 0;
    }
    if (count > 1) {
        return setting.count == std::uint32_t(count) &&
               TIFFSetField(tiff, setting.tag, values.data()) != 0;
    }
    if (count != 1 || setting.count != 1) return false;
    // One value, passed as C passes it through "...".
    switch (type) {
        case TIFF_BYTE:
        case TIFF_UNDEFINED:
            return TIFFSetField(tiff, setting.tag, int{values[0]}) != 0;
        case TIFF_SBYTE:
            return TIFFSetField(tiff, setting.tag, int{static_cast<std::int8_t>(values[0])}) != 0;
        case TIFF_SHORT:
        case TIFF_SSHORT: {
            std::uint16_t value = 0;
            std::memcpy(&value, values.data(), 2);
            return TIFFSetField(tiff, setting.tag,
                                type == TIFF_SSHORT ? int{static_cast<std::int16_t>(value)}
                                                    : int{value}) != 0;
        }
        case TIFF_LONG:
        case TIFF_SLONG: {
            std::uint32_t value = 0;
            std::memcpy(&value, values.data(), 4);
            return TIFFSetField(tiff, setting.tag, value) != 0;
        }
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL: {
            double value = 0;
            float single = 0;
            if (kept == 4) {
                std::memcpy(&single, values.data(), 4);
                value = single;
            } else {
                std::memcpy(&value, values.data(), 8);
            }
            return TIFFSetField(tiff, setting.tag, value) != 0;
        }
        default:
            return false;
    }
}

// The settings libtiff knows as EXIF fields, in an EXIF directory written before the picture's
// directory, which is then begun afresh; the EXIF directory's offset, or 0 where it holds none.
// A setting that does not fit its field is left out, and so is the directory where it cannot
// be made: a malformed block only carries less.
std::uint64_t writeSettings(TIFF* tiff, const std::vector<ExifSetting>& settings) {
    std::uint64_t offset = 0;
    if (TIFFCreateEXIFDirectory(tiff) == 0) {
        std::size_t set = 0;
        for (const ExifSetting& setting : settings) set += setSetting(tiff, setting) ? 1 : 0;
        if (set == 0 || TIFFWriteCustomDirectory(tiff, &offset) == 0) offset = 0;
    }
    TIFFFreeDirectory(tiff);
    TIFFCreateDirectory(tiff);
    return offset;
}

// The EXIF block's fields that a TIFF directory holds, as the directory's own tags.
bool setExifFields(TIFF* tiff, const ExifFields& fields) {
    if (fields.orientation != 0 &&
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, fields.orientation) == 0) {
        return false;
    }
    return std::all_of(fields.texts.begin(), fields.texts.end(), [&](const auto& text) {
        return TIFFSetField(tiff, text.first, text.second.c_str()) != 0;
    });
}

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
    const std::uint64_t settingsAt = exif.settings.empty() ? 0 : writeSettings(tiff, exif.settings);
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
    set = set && setExifFields(tiff, exif);
    if (settingsAt != 0) set = set && TIFFSetField(tiff, TIFFTAG_EXIFIFD, settingsAt) != 0;
    return set && writeStrips(tiff, rows, samples) && TIFFWriteDirectory(tiff) != 0;
}

}  // namespace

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
    const bool read = TIFFIsTiled(tiff.get()) != 0 ? readTiles(tiff.get(), layout, rows)
                                                   : readStrips(tiff.get(), layout, rows);
    // libtiff passes over a tag it cannot read; a file that ends before its tags do is cut
    // short all the same.
    if (!read || state.cutShort) throwReadFailure(state);
    result.metadata = metadataOf(tiff.get());
    return result;
}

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

bool isTiff(std::span<const std::uint8_t> head) {
    return startsWith(head, std::string_view("II*\0", 4)) ||
           startsWith(head, std::string_view("MM\0*", 4)) ||
           startsWith(head, std::string_view("II+\0", 4)) ||
           startsWith(head, std::string_view("MM\0+", 4));
}

}  // namespace recolor
