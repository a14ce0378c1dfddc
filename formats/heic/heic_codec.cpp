/*
 * Decodes a single-picture HEIF file with libheif into a PictureFile of 8-bit BGR or BGRA rows,
 * together with its ICC profile, EXIF and XMP blocks. decodeHeic checks the size the primary
 * image's handle claims against the caller's limits and the store limit before decoding anything.
 * It asks the library for interleaved RGB(A), at 8 bits or at 16-bit little-endian, and passes the
 * result to copyRows; metadataOf then reads the metadata from the same handle. Each library object
 * is held by a unique_ptr with one of the release functors, so a throw from check or refuse frees
 * whatever was allocated so far. check turns libheif errors into the program's read, out-of-memory
 * or undecodable failures.
 */
#include "formats/heic/heic_codec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "formats/coded_rows.h"
#include "formats/exif.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "picture/channel_layout.h"
#include "picture/pixel_store.h"

namespace recolor {
namespace {

// HEVC, like AV1, codes sides of up to 65536 pixels; the library refuses a larger claim while
// it reads the file.
constexpr int kLargestHeicSide = 65536;

// Deleters that let unique_ptr give each libheif object back to its own free or release call on
// every exit, including a throw.
struct ContextRelease {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsRelease {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// Each HEIC refusal is an UndecodableFile named with the table's title, which lets
// decodeAvifOrHeif catch it and fall back to libavif's reason.
[[noreturn]] void refuse(std::string_view reason) {
    failUndecodable(formatRow(PictureFormat::Heic).title, reason);
}

// A truncated file becomes the shared read failure rather than a fault of the format. A null
// message becomes an empty reason, which failUndecodable turns into "unknown error".
void check(const heif_error& error) {
    if (error.code == heif_error_Ok) return;
    if (error.code == heif_error_Memory_allocation_error) failOutOfMemory();
    if (error.code == heif_error_Invalid_input && error.subcode == heif_suberror_End_of_data) {
        throw PictureFileError(kReadErrorMessage);
    }
    refuse(error.message != nullptr ? error.message : "");
}

std::vector<std::uint8_t> metadataBlock(const heif_image_handle* handle, heif_item_id id) {
    // A size of 0 and a failed copy both give an empty block, so callers treat a missing block and
    // a broken one alike.
    std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
    if (block.empty() || heif_image_handle_get_metadata(handle, id, block.data()).code != 0) {
        return {};
    }
    return block;
}

// The first block of a kind ("Exif", or "mime" of a content type), as stored.
std::vector<std::uint8_t> firstBlock(const heif_image_handle* handle, const char* type,
                                     std::string_view contentType = {}) {
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    // Only the IDs the library actually lists are looked at, which may be fewer than count. With
    // no content type given, the first block of the type is taken.
    if (count <= 0) return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed =
        heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        const char* content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
        if (contentType.empty() || (content != nullptr && contentType == content)) {
            return metadataBlock(handle, ids[i]);
        }
    }
    return {};
}

PictureMetadata metadataOf(const heif_image_handle* handle) {
    PictureMetadata metadata;
    // An nclx box names its colours by numbers, not by a profile that could be copied.
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
    // Only these profile types carry ICC bytes. If the copy fails, the profile is cleared rather
    // than left half filled.
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        metadata.iccProfile.resize(heif_image_handle_get_raw_color_profile_size(handle));
        if (heif_image_handle_get_raw_color_profile(handle, metadata.iccProfile.data()).code != 0) {
            metadata.iccProfile.clear();
        }
    }
    // The block begins with the offset of the TIFF header after its first four bytes.
    const std::vector<std::uint8_t> exif = firstBlock(handle, "Exif");
    // For example, the bytes 00 00 00 06 followed by "Exif\0\0" give an offset of 6, so the TIFF
    // header starts at byte 10. With an offset of 0 the mark is still there, and exifWithoutMark
    // strips it.
    if (exif.size() >= 4) {
        const std::uint64_t offset =
            (std::uint64_t{exif[0]} << 24) | (exif[1] << 16) | (exif[2] << 8) | exif[3];
        // After the size test, size − 4 cannot wrap. An offset equal to it leaves an empty block.
        if (offset <= exif.size() - 4) {
            metadata.exif =
                exifWithoutMark(std::span(exif).subspan(4 + static_cast<std::size_t>(offset)));
            // heif_decode_image with default options applies the file's rotation and mirroring, so
            // the copied orientation is reset to 1.
            markUpright(metadata.exif);
        }
    }
    metadata.xmp = firstBlock(handle, "mime", "application/rdf+xml");
    return metadata;
}

// Interleaved RGB(A) rows from the library, 8 bits a channel or 10 and more little-endian in
// two bytes, into the picture's BGR(A) rows, the deeper ones rounded to the nearest 8-bit value.
void copyRows(const heif_image* image, bool alpha, Picture& picture) {
    // stride is the library's byte count per row and may exceed what the pixels need, so each row
    // starts at plane + stride × y.
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // The range is in bits per channel: 8 means one byte a channel, and 9 to 16 mean two
    // little-endian bytes.
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    if (plane == nullptr || bits < 8 || bits > 16) {
        refuse("no 8- to 16-bit RGB plane");
    }
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t width = static_cast<std::size_t>(picture.width());
    const RowsFromTop rows = writableRowsFromTop(picture);
    for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(picture.height()); ++y) {
        const std::uint8_t* in = plane + static_cast<std::size_t>(stride) * y;
        std::uint8_t* out = rows.row(y);
        for (std::size_t x = 0; x < width; ++x, out += channels) {
            std::array<std::uint32_t, 4> rgba{};
            for (std::size_t c = 0; c < channels; ++c) {
                if (bits == 8) {
                    rgba[c] = in[x * channels + c];
                } else {
                    // A deep sample sits at twice its channel index. For example, a 10-bit 1023
                    // rounds to 255.
                    const std::size_t at = 2 * (x * channels + c);
                    const std::uint32_t value = in[at] | (std::uint32_t{in[at + 1]} << 8);
                    rgba[c] = nearest8Bits(value, static_cast<unsigned>(bits));
                }
            }
            // The library's RGB order becomes the picture's BGR by swapping the first and third
            // channels; alpha stays last.
            out[0] = static_cast<std::uint8_t>(rgba[2]);
            out[1] = static_cast<std::uint8_t>(rgba[1]);
            out[2] = static_cast<std::uint8_t>(rgba[0]);
            if (alpha) out[3] = static_cast<std::uint8_t>(rgba[3]);
        }
    }
}

}  // namespace

PictureFile decodeHeic(std::span<const std::uint8_t> file, const SizeLimits& limits) {
    const std::unique_ptr<heif_context, ContextRelease> context(heif_context_alloc());
    if (!context) failOutOfMemory();
    // This must come before the read below, since the limit applies while the file is being read.
    heif_context_set_maximum_image_size_limit(context.get(), kLargestHeicSide);
    // Without a copy, the context reads the file's bytes in place; the span outlives the context,
    // which is freed when this call returns.
    check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(),
                                                     nullptr));
    // This is checked before decoding, so an image collection or animation fails instead of
    // yielding its first picture.
    if (heif_context_get_number_of_top_level_images(context.get()) > 1) {
        throw PictureFileError(kSeveralPicturesMessage);
    }
    heif_image_handle* primary = nullptr;
    check(heif_context_get_primary_image_handle(context.get(), &primary));
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) refuse("no size");
    // A quarter turn swaps the sides, which the limits take alike.
    checkSizeLimits(limits, std::uint64_t(width), std::uint64_t(height));
    // Both refusals rely only on the handle's sizes and come before heif_decode_image allocates
    // the picture.
    if (!fitsStoreLimit(std::uint64_t(width), std::uint64_t(height), alpha)) failOutOfMemory();

    // A luma depth above 8 asks for 16-bit little-endian samples, the layout copyRows reads two
    // bytes at a time; otherwise each sample is one byte.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const std::unique_ptr<heif_decoding_options, OptionsRelease> options(
        heif_decoding_options_alloc());
    if (!options) failOutOfMemory();
    heif_image* decoded = nullptr;
    check(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, chroma, options.get()));
    const std::unique_ptr<heif_image, ImageRelease> image(decoded);

    PictureFile result;
    result.format = PictureFormat::Heic;
    // The picture is sized from the decoded plane rather than the handle, so copyRows never reads
    // beyond it. A negative size from the library becomes 0.
    result.picture = decodeTarget(
        std::uint64_t(std::max(0, heif_image_get_width(decoded, heif_channel_interleaved))),
        std::uint64_t(std::max(0, heif_image_get_height(decoded, heif_channel_interleaved))),
        alpha);
    copyRows(decoded, alpha, result.picture);
    result.metadata = metadataOf(handle.get());
    return result;
}

}  // namespace recolor
