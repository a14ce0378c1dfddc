#include "formats/png/png_codec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "files/memory_stream.h"
#include "formats/exif.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "formats/png/idat_writer.h"
#include "picture/pixel_store.h"

// libpng reports failures by jumping back to a setjmp point. Each function below that calls
// it holds only plain data, so that no C++ object is skipped by the jump; the pictures and
// row tables live in the callers.
namespace recolor {
namespace {

// Larger ancillary chunks (an ICC profile, EXIF, text) are refused rather than allocated.
constexpr png_alloc_size_t kLargestChunk = 16 * 1024 * 1024;
constexpr int kCompressionLevel = 2;
// The keyword of the iTXt chunk that holds an XMP packet.
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";
// Deflate packs at most 258 bytes into 2 bits, so no PNG holds more than about 1032 bytes of
// rows for each byte of the file.
constexpr std::uint64_t kMostRowBytesPerFileByte = 1032;
// The encoder hands the sink its bytes in pieces of this size: few write calls, and pieces
// large enough that the file writer passes them on without gathering them again.
constexpr std::size_t kOutputPiece = std::size_t{1} << 20;
constexpr std::uint64_t kSignatureLength = 8;

struct PngState {
    ByteSource* source = nullptr;
    std::uint64_t fileBytes = 0;
    std::uint64_t position = 0;
    // The chunk frames seen as libpng reads them, up to the first picture data: an animation
    // control chunk before it that counts more than one frame marks an animated file, of which
    // libpng would give the default picture alone. One of a single frame shows one picture, and
    // the default picture is the one a reader without animations is meant to show.
    std::uint64_t nextChunk = kSignatureLength;
    std::uint8_t chunkHeader[12] = {};  // length, type and, of acTL, the frame count
    bool chunksWalked = false;
    bool animated = false;
    bool truncated = false;
    bool outOfMemory = false;
    char reason[128] = {};  // libpng's message of the failure
    const SizeLimits* limits = nullptr;
    bool beyondLimits = false;
    // Rows read a band at a time are never held whole, so the store limit does not bound them.
    bool streamed = false;
    ByteSink* sink = nullptr;
    std::vector<std::uint8_t> pending;  // encoded bytes not yet handed to the sink
    // A source's or sink's exception, held while libpng unwinds by its own jump.
    std::exception_ptr failure;
};

PngState& stateOf(png_structp png) { return *static_cast<PngState*>(png_get_io_ptr(png)); }

void onError(png_structp png, png_const_charp message) {
    auto& state = *static_cast<PngState*>(png_get_error_ptr(png));
    if (std::strstr(message, "memory") != nullptr) state.outOfMemory = true;
    std::strncpy(state.reason, message, sizeof(state.reason) - 1);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

std::uint64_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint64_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

// Follows the chunk frames over bytes just read, which start at state.position. The walk
// ends at the first picture data or at an animation control chunk of several frames.
void walkChunks(PngState& state, const std::uint8_t* bytes, std::size_t length) {
    constexpr std::uint64_t kChunkFrame = 12;  // length, type and checksum
    constexpr std::uint64_t kHeader = 8;
    constexpr std::uint64_t kAnimationHeader = 12;
    std::size_t i = 0;
    while (i < length && !state.chunksWalked) {
        const std::uint64_t at = state.position + i;
        if (at < state.nextChunk) {
            i +=
                static_cast<std::size_t>(std::min<std::uint64_t>(length - i, state.nextChunk - at));
            continue;
        }
        const std::uint64_t inHeader = at - state.nextChunk;
        state.chunkHeader[inHeader] = bytes[i++];
        const std::uint64_t taken = inHeader + 1;
        if (taken < kHeader) continue;
        const std::uint8_t* header = state.chunkHeader;
        const std::string_view type(reinterpret_cast<const char*>(header + 4), 4);
        const std::uint64_t dataLength = bigEndian32(header);
        // acTL holds 8 bytes, the frame count first; a shorter one is no animation.
        const bool animation = type == "acTL" && dataLength >= 8;
        if (animation && taken < kAnimationHeader) continue;
        state.animated = animation && bigEndian32(header + kHeader) > 1;
        state.chunksWalked = state.animated || type == "IDAT";
        state.nextChunk += kChunkFrame + dataLength;
    }
}

void readFromSource(png_structp png, png_bytep target, png_size_t length) {
    PngState& state = stateOf(png);
    std::size_t read = 0;
    try {
        read = readUpTo(*state.source, {target, length});
    } catch (...) {
        state.failure = std::current_exception();
    }
    // Jumping out of the handler itself would leave the exception caught forever.
    if (state.failure) png_error(png, "input");
    if (read < length) {
        state.truncated = true;
        png_error(png, "cut short");
    }
    walkChunks(state, target, length);
    state.position += length;
    if (state.animated) png_error(png, "animated");
}

void handOn(PngState& state) {
    state.sink->write(state.pending);
    state.pending.clear();
}

// Gathers small writes into pieces for the sink.
void passOn(PngState& state, std::span<const std::uint8_t> bytes) {
    if (state.pending.size() + bytes.size() > kOutputPiece) handOn(state);
    if (bytes.size() >= kOutputPiece) {
        state.sink->write(bytes);
    } else {
        state.pending.insert(state.pending.end(), bytes.begin(), bytes.end());
    }
}

void writeToSink(png_structp png, png_bytep bytes, png_size_t length) {
    PngState& state = stateOf(png);
    try {
        passOn(state, {bytes, length});
    } catch (...) {
        state.failure = std::current_exception();
    }
    if (state.failure) png_error(png, "output");
}

void noFlush(png_structp) {}

[[noreturn]] void throwFailure(const PngState& state) {
    if (state.failure) std::rethrow_exception(state.failure);
    if (state.animated) throw PictureFileError(kSeveralPicturesMessage);
    if (state.outOfMemory) failOutOfMemory();
    if (state.truncated) throw PictureFileError(kReadErrorMessage);
    failUndecodable(formatRow(PictureFormat::Png).title, state.reason);
}

// Owns the read structures.
class PngReader {
  public:
    explicit PngReader(PngState& state) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
        if (png_ == nullptr) failOutOfMemory();
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            png_destroy_read_struct(&png_, nullptr, nullptr);
            failOutOfMemory();
        }
        png_set_read_fn(png_, &state, readFromSource);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool alpha = false;
    int passes = 1;  // seven for an interlaced file
};

// Whether the file is long enough to hold the rows its header claims. A few bytes claiming a
// huge picture would otherwise have libpng size and clear its row buffers by the claim.
bool couldHoldItsRows(png_structp png, png_infop info, std::uint64_t fileBytes) {
    const std::uint64_t rowBytes = png_get_rowbytes(png, info);
    const std::uint64_t height = png_get_image_height(png, info);
    return rowBytes == 0 || height <= fileBytes * kMostRowBytesPerFileByte / rowBytes;
}

// Reads the header and asks libpng for 8-bit BGR or BGRA rows whatever the file holds.
bool readHeader(png_structp png, png_infop info, PngHeader& header) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Our own store limit decides the largest picture; the library's default caps are lower.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, kLargestChunk);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header.alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparentColour;
    PngState& state = stateOf(png);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    if (!withinSizeLimits(*state.limits, header.width, header.height)) {
        state.beyondLimits = true;
        return false;
    }
    if (!state.streamed && !fitsStoreLimit(header.width, header.height, header.alpha)) {
        state.outOfMemory = true;
        return false;
    }
    if (!couldHoldItsRows(png, info, state.fileBytes)) {
        state.truncated = true;
        return false;
    }
    // Rounds to nearest rather than dropping the low byte.
    if (bitDepth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparentColour) png_set_tRNS_to_alpha(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    header.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    return png_get_channels(png, info) == (header.alpha ? 4 : 3) &&
           png_get_bit_depth(png, info) == 8;
}

// Rows [first, end) of one pass, row by row into the picture, so that no table of row
// pointers is sized by the claimed height.
bool readRowRange(png_structp png, RowsFromTop target, png_uint_32 first, png_uint_32 end) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (png_uint_32 y = first; y < end; ++y) png_read_row(png, target.row(y), nullptr);
    return true;
}

bool readEnd(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_end(png, info);
    return true;
}

PictureMetadata metadataOf(png_structp png, png_infop info) {
    PictureMetadata metadata;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0) {
        metadata.iccProfile.assign(profile, profile + profileLength);
    }
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0) {
        metadata.exif = exifWithoutMark({exif, exifLength});
    }
    // libpng has already refused a chunk, and decompressed text, beyond kLargestChunk.
    static_assert(kLargestChunk <= kLargestXmp);
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        const png_text& text = texts[i];
        if (text.compression >= PNG_ITXT_COMPRESSION_NONE &&
            std::strcmp(text.key, kXmpKeyword) == 0 && text.text != nullptr) {
            metadata.xmp.assign(text.text, text.text + text.itxt_length);
            break;
        }
    }
    return metadata;
}

// Owns the write structures.
class PngWriter {
  public:
    explicit PngWriter(PngState& state) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
        if (png_ == nullptr) failOutOfMemory();
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            png_destroy_write_struct(&png_, nullptr);
            failOutOfMemory();
        }
        png_set_write_fn(png_, &state, writeToSink, noFlush);
    }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// `xmp` is the packet as a string, since libpng measures the text up to its NUL.
// Writes everything before the picture data.
bool writeHead(png_structp png, png_infop info, const EncoderRows& rows,
               const PictureMetadata& metadata, const std::string& xmp) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, rows.width, rows.height, 8,
                 rows.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A profile that libpng finds malformed is left out with a warning, not a failure.
    png_set_benign_errors(png, 1);
    if (!metadata.iccProfile.empty()) {
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                     metadata.iccProfile.data(),
                     static_cast<png_uint_32>(metadata.iccProfile.size()));
    }
    if (!metadata.exif.empty()) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(metadata.exif.size()),
                       const_cast<png_bytep>(metadata.exif.data()));
    }
    // Uncompressed, as readers of XMP expect it, with no language.
    png_text text{};
    if (!xmp.empty()) {
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<png_charp>(kXmpKeyword);
        text.text = const_cast<png_charp>(xmp.c_str());
        text.lang = const_cast<png_charp>("");
        text.lang_key = const_cast<png_charp>("");
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    return true;
}

void readHeaderOrFail(const PngReader& reader, PngState& state, PngHeader& header) {
    if (!readHeader(reader.png(), reader.info(), header)) {
        if (state.beyondLimits) checkSizeLimits(*state.limits, header.width, header.height);
        throwFailure(state);
    }
}

}  // namespace

static_assert(kLargestPngSide == PNG_USER_WIDTH_MAX && kLargestPngSide == PNG_USER_HEIGHT_MAX);

PictureFile decodePng(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                      RowHandoff* handoff) {
    PngState state;
    state.source = &source;
    state.fileBytes = fileBytes;
    state.limits = &limits;
    PngReader reader(state);
    PngHeader header;
    readHeaderOrFail(reader, state, header);

    PictureFile result;
    result.format = PictureFormat::Png;
    result.picture = decodeTarget(header.width, header.height, header.alpha);
    const RowsFromTop target = writableRowsFromTop(result.picture);
    // Each pass of an interlaced file goes over the same rows, which are whole only after the
    // last: only a file that is not can pass its rows on.
    const bool passingOn = handoff != nullptr && header.passes == 1;
    const auto readAll = [&] {
        for (int pass = 0; pass < header.passes; ++pass) {
            for (png_uint_32 y = 0; y < header.height;) {
                const png_uint_32 end = std::min(header.height, y + kRowsPassedOnAtOnce);
                if (!readRowRange(reader.png(), target, y, end)) throwFailure(state);
                if (passingOn) handoff->rowsRead(end);
                y = end;
            }
        }
        if (!readEnd(reader.png(), reader.info())) throwFailure(state);
    };
    if (passingOn) {
        // What comes before the rows; chunks after them may still add to it.
        result.metadata = metadataOf(reader.png(), reader.info());
        handoff->passOn(result, readAll);
    } else {
        readAll();
    }
    result.metadata = metadataOf(reader.png(), reader.info());
    return result;
}

PictureFile streamPng(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                      RowTarget& target) {
    PngState state;
    state.source = &source;
    state.fileBytes = fileBytes;
    state.limits = &limits;
    state.streamed = true;
    PngReader reader(state);
    PngHeader header;
    readHeaderOrFail(reader, state, header);
    // Each pass of an interlaced file goes over the whole picture.
    if (header.passes != 1) throw RowsOutOfOrder();
    // What comes before the rows; chunks after them may still add to it.
    target.begin({PictureFormat::Png, header.width, header.height, header.alpha,
                  metadataOf(reader.png(), reader.info())});
    const std::uint32_t band = target.bandRows();
    for (png_uint_32 y = 0; y < header.height;) {
        const png_uint_32 end = std::min(header.height, y + band);
        if (!readRowRange(reader.png(), target.rowsToFill(y, end), y, end)) throwFailure(state);
        target.rowsFilled(end);
        y = end;
    }
    if (!readEnd(reader.png(), reader.info())) throwFailure(state);
    PictureFile result;
    result.format = PictureFormat::Png;
    result.metadata = metadataOf(reader.png(), reader.info());
    return result;
}

void encodePng(const EncoderRows& rows, const PictureMetadata& metadata,
               const EncodeSettings& /*settings*/, ByteSink& sink) {
    PngState state;
    state.sink = &sink;
    state.pending.reserve(kOutputPiece);
    {
        PngWriter writer(state);
        const std::string xmp(metadata.xmp.begin(), metadata.xmp.end());
        if (!writeHead(writer.png(), writer.info(), rows, metadata, xmp)) {
            if (state.failure) std::rethrow_exception(state.failure);
            if (state.outOfMemory) failOutOfMemory();
            throw PictureFileError(kWriteErrorMessage);
        }
    }
    // The picture data as libpng would write it with its adaptive row filters, on two
    // threads. zlib's level 2: on a 6000 x 4000 photograph about 7 times as fast as the
    // default level 6 for a file about 18 % larger (see docs/performance.md).
    writeIdatChunks(rows, kCompressionLevel,
                    [&state](std::span<const std::uint8_t> chunk) { passOn(state, chunk); });
    passOn(state, iendChunk());
    handOn(state);
}

}  // namespace recolor
