#include "formats/format_table.h"

#include <algorithm>
#include <array>
#include <exception>
#include <initializer_list>
#include <stdexcept>

#include "files/paths.h"
#include "formats/avif/avif_codec.h"
#include "formats/bmp/bmp_reader.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/format_errors.h"
#include "formats/heic/heic_codec.h"
#include "formats/jpeg/jpeg_codec.h"
#include "formats/png/png_codec.h"
#include "formats/tiff/tiff_codec.h"
#include "formats/webp/webp_codec.h"

namespace recolor {
namespace {

// A build without the image libraries has the BMP codec alone: the other rows keep their names
// and signatures, and their entry points are null.
#ifdef RECOLOR_FORMATS_BMP_ONLY
#define RECOLOR_CODEC(read, write, writeRows, streamRows) nullptr, nullptr, nullptr, nullptr
#else
#define RECOLOR_CODEC(read, write, writeRows, streamRows) read, write, writeRows, streamRows
#endif

#ifndef RECOLOR_FORMATS_BMP_ONLY
// libavif refuses some files that libheif, which reads AV1 pictures too, decodes (a property
// association given twice for one item, as some writers do): such a file is read by libheif,
// and keeps libavif's reason when libheif cannot read it either.
PictureFile decodeAvifOrHeif(std::span<const std::uint8_t> file, const SizeLimits& limits) {
    try {
        return decodeAvif(file, limits);
    } catch (const UndecodableFile&) {
        const std::exception_ptr avifFailure = std::current_exception();
        try {
            PictureFile read = decodeHeic(file, limits);
            read.format = PictureFormat::Avif;
            return read;
        } catch (const UndecodableFile&) {
            std::rethrow_exception(avifFailure);
        }
    }
}
#endif

constexpr std::array<FormatRow, 7> kFormats{{
    {PictureFormat::Bmp, "bmp", "BMP", ".bmp", "", isBmp, 0, readAsItComes<readBmp>,
     writeAsHeld<writeBmp>, encodeBmp, streamBmp},
    {PictureFormat::Png, "png", "PNG", ".png", "", isPng, kLargestPngSide,
     RECOLOR_CODEC(readInOrder<decodePng>, writeAsRows<encodePng>, encodePng, streamPng)},
    {PictureFormat::Jpeg, "jpeg", "JPEG", ".jpg", ".jpeg", isJpeg, kLargestJpegSide,
     RECOLOR_CODEC(readInOrder<decodeJpeg>, writeAsRows<encodeJpeg>, encodeJpeg, streamJpeg)},
    {PictureFormat::Webp, "webp", "WebP", ".webp", "", isWebp, kLargestWebpSide,
     RECOLOR_CODEC(readWholeFile<decodeWebp>, writeAsRows<encodeWebp>, nullptr, nullptr)},
    {PictureFormat::Tiff, "tiff", "TIFF", ".tif", ".tiff", isTiff, 0,
     RECOLOR_CODEC(readWholeFile<decodeTiff>, writeAsRows<encodeTiff>, nullptr, streamTiff)},
    // Before HEIC: both are HEIF files, told apart by their brands.
    {PictureFormat::Avif, "avif", "AVIF", ".avif", "", hasAvifBrand, kLargestAvifSide,
     RECOLOR_CODEC(readWholeFile<decodeAvifOrHeif>, writeAsRows<encodeAvif>, nullptr, nullptr)},
    {PictureFormat::Heic, "heic", "HEIC", ".heic", ".heif", isHeic, 0,
     RECOLOR_CODEC(readWholeFile<decodeHeic>, nullptr, nullptr, nullptr)},
}};

#undef RECOLOR_CODEC

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Where the extension of the last path component begins ("." included), or npos. A leading
// dot names a hidden file, not an extension. The component ends where the system's own
// separators say (on Windows a backslash too).
std::size_t extensionStart(std::string_view path) {
    const std::size_t nameStart = path.size() - fileNameOf(std::string(path)).size();
    const auto dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot <= nameStart) return std::string_view::npos;
    return dot;
}

struct UnreadableFormat {
    std::string_view name;
    bool (*recognises)(std::span<const std::uint8_t> head);
};

// A text file can say what it is only at its start; an XML declaration is taken for SVG, the
// one XML picture format a user is likely to hand over.
bool isSvg(std::span<const std::uint8_t> head) {
    if (startsWith(head, "\xEF\xBB\xBF")) head = head.subspan(3);
    return startsWith(head, "<svg") || startsWith(head, "<?xml");
}

// An icon or cursor file: reserved 0, type 1 or 2, then a count of at least one image. Four
// bytes alone would match too much; a BMP file starts with "BM" and never matches.
bool isIcon(std::span<const std::uint8_t> head) {
    return head.size() >= 6 && head[0] == 0 && head[1] == 0 && (head[2] == 1 || head[2] == 2) &&
           head[3] == 0 && (head[4] != 0 || head[5] != 0);
}

const UnreadableFormat kUnreadable[] = {
    {"GIF", [](auto head) { return startsWith(head, "GIF87a") || startsWith(head, "GIF89a"); }},
    {"SVG", isSvg},
    {"XPM", [](auto head) { return startsWith(head, "/* XPM */"); }},
    {"ICO", isIcon},
    {"PSD", [](auto head) { return startsWith(head, "8BPS"); }},
    {"JPEG XL",
     [](auto head) {
         return startsWith(head, "\xFF\x0A") ||
                startsWith(head, std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12));
     }},
    {"JPEG 2000",
     [](auto head) {
         return startsWith(head, "\xFF\x4F\xFF\x51") ||
                startsWith(head, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12));
     }},
};

template <typename Matches>
std::optional<PictureFormat> firstRow(Matches matches) {
    const auto found = std::find_if(kFormats.begin(), kFormats.end(), matches);
    if (found == kFormats.end()) return std::nullopt;
    return found->format;
}

}  // namespace

bool hasIsoBrand(std::span<const std::uint8_t> head, std::initializer_list<std::string_view> brands,
                 bool compatible) {
    constexpr std::size_t kMajorBrand = 8;
    constexpr std::size_t kCompatibleBrands = 16;  // after the minor version
    if (head.size() < kMajorBrand + 4 || !startsWith(head.subspan(4), "ftyp")) return false;
    const auto isOneOf = [&](std::span<const std::uint8_t> at) {
        return std::any_of(brands.begin(), brands.end(),
                           [&](std::string_view brand) { return startsWith(at, brand); });
    };
    if (isOneOf(head.subspan(kMajorBrand))) return true;
    if (!compatible) return false;
    const std::uint64_t boxSize =
        (std::uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(boxSize, head.size()));
    for (std::size_t at = kCompatibleBrands; at + 4 <= end; at += 4) {
        if (isOneOf(head.subspan(at, 4))) return true;
    }
    return false;
}

bool hasAvifBrand(std::span<const std::uint8_t> head) {
    return hasIsoBrand(head, {"avif", "avis"}) ||
           (hasIsoBrand(head, {"mif1", "msf1"}) && hasIsoBrand(head, {"avif", "avis"}, true));
}

std::span<const FormatRow> formatTable() { return kFormats; }

const FormatRow& formatRow(PictureFormat format) {
    for (const FormatRow& row : kFormats) {
        if (row.format == format) return row;
    }
    throw std::invalid_argument("a picture format without a row in the format table");
}

std::optional<PictureFormat> formatOfSignature(std::span<const std::uint8_t> head) {
    return firstRow([&](const FormatRow& row) { return row.recognises(head); });
}

std::optional<std::string_view> unreadableFormatOf(std::span<const std::uint8_t> head) {
    for (const UnreadableFormat& format : kUnreadable) {
        if (format.recognises(head)) return format.name;
    }
    return std::nullopt;
}

std::string writableFormatNames() {
    std::string names;
    for (const FormatRow& row : kFormats) {
        if (row.write == nullptr) continue;
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

std::optional<PictureFormat> formatNamed(std::string_view name) {
    return firstRow([&](const FormatRow& row) { return row.name == name; });
}

std::optional<PictureFormat> formatOfExtension(std::string_view path) {
    const std::size_t dot = extensionStart(path);
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string extension = lowerCase(path.substr(dot));
    return firstRow([&](const FormatRow& row) {
        return row.extension == extension || row.otherExtension == extension;
    });
}

bool hasExtension(std::string_view path) { return extensionStart(path) != std::string_view::npos; }

std::string withExtensionOf(std::string_view fileName, PictureFormat format) {
    std::string result(fileName.substr(0, extensionStart(fileName)));
    result += formatRow(format).extension;
    return result;
}

}  // namespace recolor
