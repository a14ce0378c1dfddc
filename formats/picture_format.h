#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace recolor {

// The kinds of picture file recolor-cli reads and writes.
enum class PictureFormat { Bmp, Png, Jpeg, Webp };

// The format a file's first bytes announce, or none. A file too short to tell ("", "B") counts
// as BMP, so that the BMP reader judges it exactly as it does for the window.
std::optional<PictureFormat> formatOfSignature(std::span<const std::uint8_t> head);
// How many first bytes formatOfSignature() looks at.
inline constexpr std::size_t kSignatureBytes = 12;

// "bmp", "png", "jpeg" or "webp", as --format takes them.
std::optional<PictureFormat> formatNamed(std::string_view name);

// The format a file name's extension stands for, in any case: .bmp, .png, .jpg/.jpeg, .webp.
std::optional<PictureFormat> formatOfExtension(std::string_view path);

// The file name with its extension replaced by the format's own (".jpg" for JPEG), or the
// extension added when it has none.
std::string withExtensionOf(std::string_view fileName, PictureFormat format);

}  // namespace recolor
