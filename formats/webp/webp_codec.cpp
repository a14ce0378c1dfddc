/*
 * Reads and writes WebP pictures through libwebp, carrying the ICC profile, Exif and XMP chunks
 * alongside the pixels. Decoding asks the library for the file's features, refuses animations,
 * checks the size limits, then decodes straight into the pixel store's memory and reads the
 * metadata in a separate mux pass over the same bytes. Encoding imports the rows into a
 * WebPPicture, encodes into a memory writer, and only then opens the result as a mux to add
 * whichever metadata is non-empty. Library failures become the program's read, write,
 * out-of-memory or undecodable errors.
 */
#include "formats/webp/webp_codec.h"

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "formats/exif.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "picture/pixel_store.h"

namespace recolor {
namespace {

// libwebp gives a status code alone; its names, in words.
std::string_view reasonOf(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
        case VP8_STATUS_SUSPENDED:
            return "suspended";
        case VP8_STATUS_USER_ABORT:
            return "user abort";
        default:
            return "unknown error";
    }
}

// Truncated data counts as a read error rather than an undecodable file, and a memory shortage
// goes to failOutOfMemory; only the remaining statuses reach reasonOf.
[[noreturn]] void throwReadFailure(VP8StatusCode status) {
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) throw PictureFileError(kReadErrorMessage);
    if (status == VP8_STATUS_OUT_OF_MEMORY) failOutOfMemory();
    failUndecodable(formatRow(PictureFormat::Webp).title, reasonOf(status));
}

struct MuxRelease {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using MuxHandle = std::unique_ptr<WebPMux, MuxRelease>;

// A chunk larger than `largest` is left out.
std::vector<std::uint8_t> chunkOf(const WebPMux* mux, const char* name,
                                  std::size_t largest = SIZE_MAX) {
    WebPData chunk{};
    // A missing chunk or any mux failure gives an empty vector, the same as an absent chunk; a
    // chunk over `largest` is dropped the same way.
    if (WebPMuxGetChunk(mux, name, &chunk) != WEBP_MUX_OK || chunk.size > largest) return {};
    return {chunk.bytes, chunk.bytes + chunk.size};
}

PictureMetadata metadataOf(std::span<const std::uint8_t> file) {
    const WebPData data{file.data(), file.size()};
    // With copy_data 0 the mux does not copy the bytes, so `file` must outlive it; a file the mux
    // cannot parse yields empty metadata, not an error.
    const MuxHandle mux(WebPMuxCreate(&data, 0));
    if (!mux) return {};
    // Exif goes through exifWithoutMark, and only the XMP chunk is capped, at kLargestXmp.
    return {chunkOf(mux.get(), "ICCP"), exifWithoutMark(chunkOf(mux.get(), "EXIF")),
            chunkOf(mux.get(), "XMP ", kLargestXmp)};
}

std::vector<std::uint8_t> withMetadata(std::vector<std::uint8_t> file,
                                       const PictureMetadata& metadata) {
    // With no metadata at all the encoder's bytes are returned unchanged, skipping the mux.
    if (metadata == PictureMetadata{}) return file;
    const WebPData image{file.data(), file.size()};
    const MuxHandle mux(WebPMuxCreate(&image, 0));
    // The bytes came straight from the encoder, so a failed parse here is treated as a memory
    // shortage.
    if (!mux) failOutOfMemory();
    const auto setChunk = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        const WebPData chunk{bytes.data(), bytes.size()};
        // Empty members add no chunk; copy_data 1 makes the mux keep its own copy.
        if (!bytes.empty() && WebPMuxSetChunk(mux.get(), name, &chunk, 1) != WEBP_MUX_OK) {
            throw PictureFileError(kWriteErrorMessage);
        }
    };
    setChunk("ICCP", metadata.iccProfile);
    setChunk("EXIF", metadata.exif);
    setChunk("XMP ", metadata.xmp);
    WebPData assembled{};
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        throw PictureFileError(kWriteErrorMessage);
    }
    std::vector<std::uint8_t> result(assembled.bytes, assembled.bytes + assembled.size);
    // The assembled bytes belong to the library, so they are copied out before being freed.
    WebPDataClear(&assembled);
    return result;
}

struct PictureRelease {
    void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct WriterRelease {
    void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};

bool importRows(WebPPicture& picture, const EncoderRows& rows) {
    const auto stride = static_cast<int>(rows.stride);
    // Three bytes per pixel import as BGR; four bytes import as BGRA when alpha is used, otherwise
    // as BGRX with the fourth byte ignored.
    if (rows.bytesPerPixel == 3) return WebPPictureImportBGR(&picture, rows.top, stride) != 0;
    if (rows.alpha) return WebPPictureImportBGRA(&picture, rows.top, stride) != 0;
    return WebPPictureImportBGRX(&picture, rows.top, stride) != 0;
}

}  // namespace

// Keeps the program's side limit equal to the library's, so a size that passes checkSizeLimits can
// be decoded.
static_assert(kLargestWebpSide == WEBP_MAX_DIMENSION);

PictureFile decodeWebp(std::span<const std::uint8_t> file, const SizeLimits& limits) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        failUndecodable(formatRow(PictureFormat::Webp).title, "library version mismatch");
    const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &config.input);
    if (status != VP8_STATUS_OK) throwReadFailure(status);
    // An animation is a series of pictures, not one.
    if (config.input.has_animation) throw PictureFileError(kSeveralPicturesMessage);

    PictureFile result;
    result.format = PictureFormat::Webp;
    const bool alpha = config.input.has_alpha != 0;
    // In the library's features, format 2 means lossless; 1 is lossy and 0 mixed or undefined.
    result.lossless = config.input.format == 2;
    checkSizeLimits(limits, static_cast<std::uint64_t>(config.input.width),
                    static_cast<std::uint64_t>(config.input.height));
    result.picture = decodeTarget(static_cast<std::uint64_t>(config.input.width),
                                  static_cast<std::uint64_t>(config.input.height), alpha);
    const RowsFromTop rows = writableRowsFromTop(result.picture);
    // The library takes a forward stride only; rows stored bottom-up it fills from the lowest
    // address, writing the last row first.
    const bool bottomUp = rows.stride < 0;
    const auto lastRow = static_cast<std::uint32_t>(result.picture.height() - 1);
    config.options.flip = bottomUp ? 1 : 0;
    config.options.use_threads = 1;
    config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
    config.output.is_external_memory = 1;
    // With a bottom-up store the lowest address holds the last row; for a 3-row picture, flip puts
    // row 2 there and row 0 at the highest address.
    config.output.u.RGBA.rgba = bottomUp ? rows.row(lastRow) : rows.top;
    config.output.u.RGBA.stride = static_cast<int>(result.picture.rowBytes());
    config.output.u.RGBA.size = result.picture.pixelBytes().size();
    const VP8StatusCode decoded = WebPDecode(file.data(), file.size(), &config);
    // The memory is external, so this leaves the pixels alone; it runs before the status check so
    // library state is released on failure too.
    WebPFreeDecBuffer(&config.output);
    if (decoded != VP8_STATUS_OK) throwReadFailure(decoded);
    result.metadata = metadataOf(file);
    return result;
}

void encodeWebp(const EncoderRows& rows, const PictureMetadata& metadata,
                const EncodeSettings& settings, ByteSink& sink) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) failOutOfMemory();
    config.quality = static_cast<float>(settings.quality);
    config.lossless = settings.lossless ? 1 : 0;
    // The colours under fully transparent pixels are kept: invisible, but the user's.
    config.exact = 1;
    // A second thread for the analysis: the same file, sooner.
    config.thread_level = 1;
    if (!WebPValidateConfig(&config)) throw PictureFileError(kWriteErrorMessage);

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) failOutOfMemory();
    // Frees the picture's imported buffers on every exit, including the throws below.
    const std::unique_ptr<WebPPicture, PictureRelease> release(&picture);
    // Beyond this the format has no room, and the library would refuse.
    if (rows.width > WEBP_MAX_DIMENSION || rows.height > WEBP_MAX_DIMENSION) {
        throw PictureFileError(kWriteErrorMessage);
    }
    picture.width = static_cast<int>(rows.width);
    picture.height = static_cast<int>(rows.height);
    // Lossless encoding works on ARGB and lossy on YUV, so the import fills the form the encoder
    // uses.
    picture.use_argb = config.lossless;
    if (!importRows(picture, rows)) failOutOfMemory();

    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    const std::unique_ptr<WebPMemoryWriter, WriterRelease> releaseWriter(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture)) {
        if (picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY) failOutOfMemory();
        throw PictureFileError(kWriteErrorMessage);
    }
    // The writer's bytes are copied before metadata is added; releaseWriter clears the writer when
    // the function leaves.
    sink.write(withMetadata({writer.mem, writer.mem + writer.size}, metadata));
}

}  // namespace recolor
