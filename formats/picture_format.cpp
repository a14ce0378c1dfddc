/*
 * Tells picture formats apart by a file's first bytes, by a --format name and by a file name's
 * extension, and swaps an extension for a format's own. formatOfExtension lowers the extension and
 * hands it to formatNamed, adding only the "jpg" spelling. withExtensionOf and formatOfExtension
 * find the extension the same way, through extensionStart.
 */
#include "formats/picture_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace recolor {
namespace {

// False when the bytes end before offset plus the mark's size, so a short head never matches a
// longer mark.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view mark) {
    return bytes.size() >= offset + mark.size() &&
           std::memcmp(bytes.data() + offset, mark.data(), mark.size()) == 0;
}

// Lowers ASCII letters only; every other byte is kept as it is.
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
    // A dot in a directory name ("a.d/file") or at the start of the name (".profile") falls at or
    // before nameStart, so the result is npos.
    if (dot == std::string_view::npos || dot <= nameStart) return std::string_view::npos;
    return dot;
}

struct NamedFormat {
    std::string_view name;
    PictureFormat format;
};
// Names as --format takes them; "jpg" is handled by formatOfExtension alone.
constexpr std::array<NamedFormat, 4> kFormatNames{{{"bmp", PictureFormat::Bmp},
                                                   {"png", PictureFormat::Png},
                                                   {"jpeg", PictureFormat::Jpeg},
                                                   {"webp", PictureFormat::Webp}}};

}  // namespace

std::optional<PictureFormat> formatOfSignature(std::span<const std::uint8_t> head) {
    constexpr std::string_view kBmpMark = "BM";
    if (startsWith(head, 0, "\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
    if (startsWith(head, 0, "\xFF\xD8\xFF")) return PictureFormat::Jpeg;
    if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP")) return PictureFormat::Webp;
    // Compares only as much of "BM" as the head holds, so an empty head matches "" and "B" matches
    // "B", and both count as BMP. It is checked after every other mark.
    if (startsWith(head, 0, kBmpMark.substr(0, std::min(head.size(), kBmpMark.size())))) {
        return PictureFormat::Bmp;
    }
    return std::nullopt;
}

std::optional<PictureFormat> formatNamed(std::string_view name) {
    const auto found = std::find_if(kFormatNames.begin(), kFormatNames.end(),
                                     [&](const NamedFormat& known) { return known.name == name; });
    if (found == kFormatNames.end()) return std::nullopt;
    return found->format;
}

std::optional<PictureFormat> formatOfExtension(std::string_view path) {
    const std::size_t dot = extensionStart(path);
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string extension = lowerCase(path.substr(dot + 1));
    if (extension == "jpg") return PictureFormat::Jpeg;
    return formatNamed(extension);
}

std::string withExtensionOf(std::string_view fileName, PictureFormat format) {
    // Indexed by the enum's value, so these must stay in Bmp, Png, Jpeg, Webp order.
    static constexpr std::array<std::string_view, 4> kExtensions{".bmp", ".png", ".jpg", ".webp"};
    const std::size_t dot = extensionStart(fileName);
    // substr(0, npos) keeps the whole name when there is no extension: "notes" with Png gives
    // "notes.png", and "a.tar.gz" gives "a.tar.png".
    std::string result(fileName.substr(0, dot));
    result += kExtensions[static_cast<std::size_t>(format)];
    return result;
}

}  // namespace recolor
