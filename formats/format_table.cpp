#include "formats/format_table.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "formats/bmp/bmp_reader.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/jpeg/jpeg_codec.h"
#include "formats/png/png_codec.h"
#include "formats/webp/webp_codec.h"

namespace recolor {
namespace {

constexpr std::array<FormatRow, 4> kFormats{{
    {PictureFormat::Bmp, "bmp", ".bmp", "", isBmp, readBmp, writeBmpAs},
    {PictureFormat::Png, "png", ".png", "", isPng, readPng, writePng},
    {PictureFormat::Jpeg, "jpeg", ".jpg", ".jpeg", isJpeg, readJpeg, writeJpeg},
    {PictureFormat::Webp, "webp", ".webp", "", isWebp, readWebp, writeWebp},
}};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Where the extension of the last path component begins ("." included), or npos. A leading
// dot names a hidden file, not an extension.
std::size_t extensionStart(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot <= nameStart) return std::string_view::npos;
    return dot;
}

template <typename Matches>
std::optional<PictureFormat> firstRow(Matches matches) {
    const auto found = std::find_if(kFormats.begin(), kFormats.end(), matches);
    if (found == kFormats.end()) return std::nullopt;
    return found->format;
}

}  // namespace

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
