#include "formats/metadata.h"

#include <algorithm>
#include <cstring>

namespace recolor {
namespace {

constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kShort = 3;
constexpr std::uint64_t kEntryBytes = 12;

// One entry of a directory, its values `bytes` long at `at`, within the block.
struct ExifEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t at = 0;
    std::uint64_t bytes = 0;
};

// A TIFF structure's 16- and 32-bit fields in its own byte order, each read only within it.
class TiffFields {
  public:
    explicit TiffFields(std::span<const std::uint8_t> bytes)
        : bytes_(bytes), bigEndian_(!bytes.empty() && bytes[0] == 'M') {}
    bool fits(std::uint64_t at, std::uint64_t size) const {
        return at <= bytes_.size() && size <= bytes_.size() - at;
    }
    std::uint32_t read(std::uint64_t at, int size) const {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint8_t byte = bytes_[at + std::uint64_t(bigEndian_ ? i : size - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }
    bool bigEndian() const { return bigEndian_; }

  private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
};

std::uint64_t typeBytes(std::uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;  // bytes, text, undefined
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;  // fractions, doubles
        default:
            return 0;
    }
}

// Calls `visit` with each entry of the block's first directory whose values lie within the
// block; no other offset is followed, so a directory pointing anywhere costs nothing.
template <typename Visit>
void forEachEntry(std::span<const std::uint8_t> exif, Visit visit) {
    const TiffFields tiff(exif);
    if (!tiff.fits(0, 8) ||
        (std::memcmp(exif.data(), "II*\0", 4) != 0 && std::memcmp(exif.data(), "MM\0*", 4) != 0)) {
        return;
    }
    const std::uint64_t directory = tiff.read(4, 4);
    if (!tiff.fits(directory, 2)) return;
    const std::uint32_t entries = tiff.read(directory, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t at = directory + 2 + kEntryBytes * i;
        if (!tiff.fits(at, kEntryBytes)) return;
        ExifEntry entry{static_cast<std::uint16_t>(tiff.read(at, 2)),
                        static_cast<std::uint16_t>(tiff.read(at + 2, 2)), tiff.read(at + 4, 4)};
        entry.bytes = typeBytes(entry.type) * entry.count;
        entry.at = entry.bytes <= 4 ? at + 8 : tiff.read(at + 8, 4);
        if (entry.bytes > 0 && tiff.fits(entry.at, entry.bytes)) visit(entry, tiff);
    }
}

void append(std::vector<std::uint8_t>& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

void keepOnlyRgbProfile(PictureMetadata& metadata) {
    // Bytes 16 to 19 of the profile's header: "RGB ", "GRAY", "CMYK" and the like.
    constexpr std::size_t kColourSpaceAt = 16;
    const std::vector<std::uint8_t>& profile = metadata.iccProfile;
    if (profile.size() < kColourSpaceAt + 4 ||
        std::memcmp(profile.data() + kColourSpaceAt, "RGB ", 4) != 0) {
        metadata.iccProfile.clear();
    }
}

std::vector<std::uint8_t> exifWithoutMark(std::span<const std::uint8_t> block) {
    if (block.size() >= sizeof(kExifMark) &&
        std::memcmp(block.data(), kExifMark, sizeof(kExifMark)) == 0) {
        block = block.subspan(sizeof(kExifMark));
    }
    return {block.begin(), block.end()};
}

}  // namespace recolor

namespace recolor {

ExifFields readExifFields(std::span<const std::uint8_t> exif) {
    ExifFields fields;
    forEachEntry(exif, [&](const ExifEntry& entry, const TiffFields& tiff) {
        if (entry.tag == kOrientationTag && entry.type == kShort) {
            const std::uint32_t orientation = tiff.read(entry.at, 2);
            if (orientation >= 2 && orientation <= 8) {
                fields.orientation = static_cast<std::uint16_t>(orientation);
            }
        }
        const bool copied = std::find(std::begin(kExifTextTags), std::end(kExifTextTags),
                                      entry.tag) != std::end(kExifTextTags);
        const bool seen = std::any_of(fields.texts.begin(), fields.texts.end(),
                                      [&](const auto& text) { return text.first == entry.tag; });
        if (copied && !seen && entry.type == kAscii) {
            const auto* first = exif.data() + entry.at;
            // Up to the first NUL: the rest of the count is padding, or nothing TIFF can hold.
            std::string text(first, std::find(first, first + entry.bytes, 0));
            if (!text.empty()) fields.texts.emplace_back(entry.tag, std::move(text));
        }
    });
    std::sort(fields.texts.begin(), fields.texts.end());
    return fields;
}

std::vector<std::uint8_t> exifBlockOf(const ExifFields& fields) {
    if (fields.empty()) return {};
    struct Written {
        std::uint16_t tag;
        std::uint16_t type;
        std::vector<std::uint8_t> values;
    };
    std::vector<Written> entries;
    if (fields.orientation != 0) {
        entries.push_back({kOrientationTag, kShort, {std::uint8_t(fields.orientation), 0}});
    }
    for (const auto& [tag, text] : fields.texts) {
        Written entry{tag, kAscii, {text.begin(), text.end()}};
        entry.values.push_back(0);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Written& a, const Written& b) { return a.tag < b.tag; });

    constexpr std::uint32_t kDirectory = 8;
    std::vector<std::uint8_t> out = {'I', 'I', '*', 0};
    append(out, kDirectory, 4);
    append(out, static_cast<std::uint32_t>(entries.size()), 2);
    // Values longer than four bytes follow the directory, each at an even offset.
    std::uint32_t next =
        kDirectory + 2 + static_cast<std::uint32_t>(kEntryBytes * entries.size()) + 4;
    std::vector<std::uint8_t> after;
    for (const Written& entry : entries) {
        const auto count = static_cast<std::uint32_t>(entry.values.size() / typeBytes(entry.type));
        append(out, entry.tag, 2);
        append(out, entry.type, 2);
        append(out, count, 4);
        if (entry.values.size() <= 4) {
            std::vector<std::uint8_t> inside = entry.values;
            inside.resize(4, 0);
            out.insert(out.end(), inside.begin(), inside.end());
        } else {
            append(out, next + static_cast<std::uint32_t>(after.size()), 4);
            after.insert(after.end(), entry.values.begin(), entry.values.end());
            if (after.size() % 2 != 0) after.push_back(0);
        }
    }
    append(out, 0, 4);  // no further directory
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

void markUpright(std::vector<std::uint8_t>& exif) {
    std::vector<std::uint64_t> found;
    bool bigEndian = false;
    forEachEntry(exif, [&](const ExifEntry& entry, const TiffFields& tiff) {
        if (entry.tag == kOrientationTag && entry.type == kShort) found.push_back(entry.at);
        bigEndian = tiff.bigEndian();
    });
    for (const std::uint64_t at : found) {
        exif[at + (bigEndian ? 1 : 0)] = 1;
        exif[at + (bigEndian ? 0 : 1)] = 0;
    }
}

}  // namespace recolor
