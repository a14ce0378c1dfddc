#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/byte_stream.h"
#include "formats/codec_adapters.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"

namespace recolor {

// Everything the rest of the program knows of one format: what differs from one to the next. A
// new format brings its own folder and one row here.
struct FormatRow {
    PictureFormat format;
    std::string_view name;       // as --format takes it: "bmp", "png", "jpeg", "webp"
    std::string_view title;      // as messages name it: "JPEG"
    std::string_view extension;  // what a file written in it is named with: ".jpg"
    // Further extensions that name it, in lower case: ".jpeg".
    std::string_view otherExtension;
    // Whether a file's first bytes (at most kSignatureBytes, fewer for a shorter file) are this
    // format's.
    bool (*recognises)(std::span<const std::uint8_t> head);
    // The widest and tallest picture its writer takes; 0 for none beyond the store limit.
    std::uint32_t largestSide;
    // The codec's entry points, through the adapters of formats/codec_adapters.h.
    // Reads a whole file of this format, refusing from its header a picture beyond `limits`,
    // and with a handoff, where the decoder can, passes the picture on as its rows arrive.
    // Throws PictureFileError with the user's message.
    PictureFile (*read)(ByteSource& source, const SizeLimits& limits, RowHandoff* handoff);
    // Writes a picture of any format as this one, or null for a format recolor only reads.
    // Throws PictureFileError; the sink's failures pass through.
    void (*write)(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink);
    // The encoder itself where it takes rows that may still be arriving
    // (EncoderRows::arriving) in order, or null for one that needs them all first.
    RowsEncoder writeRows;
    // The decoder that gives the rows a band at a time without holding the picture, or null
    // for a format whose library holds it anyway.
    RowStreamDecoder streamRows;
};

// Whether this build has the row's codec: one without the image libraries has BMP's alone.
inline bool isBuilt(const FormatRow& row) { return row.read != nullptr; }

// How many first bytes a row's `recognises` is given: enough for an ISO media file's major
// brand and the first few of its compatible brands.
inline constexpr std::size_t kSignatureBytes = 32;

// Whether `bytes` begins with `mark`, for the rows' `recognises`.
inline bool startsWith(std::span<const std::uint8_t> bytes, std::string_view mark) {
    return bytes.size() >= mark.size() &&
           std::equal(mark.begin(), mark.end(), bytes.begin(),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// Whether `head` begins an ISO media file ("....ftyp") whose major brand is one of `brands`, or,
// with `compatible`, that lists one of them among the compatible brands `head` holds.
bool hasIsoBrand(std::span<const std::uint8_t> head, std::initializer_list<std::string_view> brands,
                 bool compatible = false);

// Whether the ISO media file that `head` begins holds AV1 pictures: an AVIF file, or a plain HEIF
// file that lists AVIF among its brands. Kept here because HEIC's signature must leave those
// files to the AVIF reader, and one codec never looks into another.
bool hasAvifBrand(std::span<const std::uint8_t> head);

std::span<const FormatRow> formatTable();
const FormatRow& formatRow(PictureFormat format);

// The format a file's first bytes announce, or none. A file too short to tell ("", "B") counts
// as BMP, so that the BMP reader judges it exactly as it does for the window.
std::optional<PictureFormat> formatOfSignature(std::span<const std::uint8_t> head);

// The name of a picture format that a file's first bytes announce but that recolor does not
// read ("GIF", "JPEG XL"), or none. Formats with a row are not among them.
std::optional<std::string_view> unreadableFormatOf(std::span<const std::uint8_t> head);

// The names of the formats recolor writes, for a message: "bmp, png, jpeg, webp, avif".
std::string writableFormatNames();

// The format --format names, or none.
std::optional<PictureFormat> formatNamed(std::string_view name);

// The format a file name's extension stands for, in any case: .bmp, .png, .jpg/.jpeg, .webp,
// .tif/.tiff.
std::optional<PictureFormat> formatOfExtension(std::string_view path);

// Whether the last component of a path has an extension at all (".hidden" has none).
bool hasExtension(std::string_view path);

// The file name with its extension replaced by the format's own (".jpg" for JPEG), or the
// extension added when it has none.
std::string withExtensionOf(std::string_view fileName, PictureFormat format);

}  // namespace recolor
