/*
 * Reads the few EXIF fields kept from a photograph and writes them back as a fresh little-endian
 * TIFF structure. forEachEntryAt walks one directory through TiffFields, which reads 16- and
 * 32-bit fields in the block's own byte order and bounds every read with fits(). readExifFields
 * and markUpright visit the first directory, and settingsAt visits the camera sub-directory it
 * points to. exifBlockOf lays out the kept orientation, texts and settings with appendDirectory,
 * whose values are already little-endian, so a block read in either byte order is written as "II".
 * keepOnlyRgbProfile and exifWithoutMark trim the other metadata around it.
 */
#include "formats/metadata.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "picture/little_endian.h"

namespace recolor {
namespace {

// TIFF field type codes; typeBytes gives the size of one value of each type.
constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;
constexpr std::uint16_t kSignedRational = 10;
constexpr std::uint16_t kDirectory = 13;
// Tag, type, count and a four-byte value or offset: 2 + 2 + 4 + 4.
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
    // Written as a subtraction so that a huge `at` or `size` cannot wrap around and still pass.
    bool fits(std::uint64_t at, std::uint64_t size) const {
        return at <= bytes_.size() && size <= bytes_.size() - at;
    }
    // Assembles `size` bytes most significant first: in file order when big-endian, otherwise from
    // the last byte back. It does no bounds check of its own; each caller here tests fits() or the
    // block's size first.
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

// Bytes per value of each TIFF type. An unknown type gives 0, which makes the entry's length 0, so
// forEachEntryAt passes it over.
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
        case 13:
            return 4;  // and directory offsets
        case 5:
        case 10:
        case 12:
            return 8;  // fractions, doubles
        default:
            return 0;
    }
}

bool isTiffStructure(std::span<const std::uint8_t> exif) {
    return exif.size() >= 8 &&
           (std::memcmp(exif.data(), "II*\0", 4) == 0 || std::memcmp(exif.data(), "MM\0*", 4) == 0);
}

// Calls `visit` with each entry of the directory at `directory` whose values lie within the
// block; no other offset is followed, so a directory pointing anywhere costs nothing.
template <typename Visit>
void forEachEntryAt(std::span<const std::uint8_t> exif, std::uint64_t directory, Visit visit) {
    const TiffFields tiff(exif);
    if (!isTiffStructure(exif) || !tiff.fits(directory, 2)) return;
    const std::uint32_t entries = tiff.read(directory, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t at = directory + 2 + kEntryBytes * i;
        // Stops at the first entry that runs past the block, so a count larger than the block can
        // hold ends the walk there.
        if (!tiff.fits(at, kEntryBytes)) return;
        ExifEntry entry{static_cast<std::uint16_t>(tiff.read(at, 2)),
                        static_cast<std::uint16_t>(tiff.read(at + 2, 2)), tiff.read(at + 4, 4)};
        // Type size times count in 64 bits: even a count of 2^32-1 doubles cannot overflow.
        entry.bytes = typeBytes(entry.type) * entry.count;
        // Values of four bytes or fewer sit in the entry's last field itself, and longer ones at
        // the offset stored there. One SHORT, 2 bytes, is read at at + 8.
        entry.at = entry.bytes <= 4 ? at + 8 : tiff.read(at + 8, 4);
        if (entry.bytes > 0 && tiff.fits(entry.at, entry.bytes)) visit(entry, tiff);
    }
}

// The same for the block's first directory.
template <typename Visit>
void forEachEntry(std::span<const std::uint8_t> exif, Visit visit) {
    // The first directory's offset is the 32-bit field at byte 4, right after the four-byte header
    // mark.
    if (isTiffStructure(exif)) forEachEntryAt(exif, TiffFields(exif).read(4, 4), visit);
}

// The entry's values in little-endian order: a fraction is two 32-bit values.
std::vector<std::uint8_t> littleEndianValues(const ExifEntry& entry, const TiffFields& tiff) {
    // A rational is swapped as its two 32-bit halves, not as one 8-byte value: big-endian 00 00 00
    // 01 00 00 00 02 becomes 01 00 00 00 02 00 00 00.
    const bool fraction = entry.type == kRational || entry.type == kSignedRational;
    const auto size = static_cast<int>(fraction ? 4 : typeBytes(entry.type));
    std::vector<std::uint8_t> values;
    values.reserve(entry.bytes);
    // Byte by byte, for values of up to eight bytes (doubles) alike.
    for (std::uint64_t at = entry.at; at < entry.at + entry.bytes; at += size) {
        for (int i = 0; i < size; ++i) {
            // Reverses each value's bytes when the block is big-endian; little-endian values are
            // copied as they stand.
            const int from = tiff.bigEndian() ? size - 1 - i : i;
            values.push_back(static_cast<std::uint8_t>(tiff.read(at + from, 1)));
        }
    }
    return values;
}

// The camera's settings in the sub-IFD at `directory`, up to kLargestExifSettings bytes.
std::vector<ExifSetting> settingsAt(std::span<const std::uint8_t> exif, std::uint64_t directory) {
    std::vector<ExifSetting> settings;
    std::uint64_t bytes = 0;
    forEachEntryAt(exif, directory, [&](const ExifEntry& entry, const TiffFields& tiff) {
        // Offsets into the source block would point nowhere in the rewritten one, so pointer
        // entries are dropped.
        const bool offsets = entry.type == kDirectory ||
                             std::find(std::begin(kExifOffsetTags), std::end(kExifOffsetTags),
                                       entry.tag) != std::end(kExifOffsetTags);
        const bool seen = std::any_of(settings.begin(), settings.end(), [&](const auto& setting) {
            return setting.tag == entry.tag;
        });
        // Keeps only the first entry of each tag and skips any entry that would take the total
        // past kLargestExifSettings; `bytes` never exceeds that limit, so the subtraction cannot
        // wrap.
        if (offsets || seen || entry.bytes > kLargestExifSettings - bytes) return;
        bytes += entry.bytes;
        settings.push_back({entry.tag, entry.type, entry.count, littleEndianValues(entry, tiff)});
    });
    // appendDirectory writes entries in the order given, so they are sorted here; the tags are
    // unique by now.
    std::sort(settings.begin(), settings.end(),
              [](const ExifSetting& a, const ExifSetting& b) { return a.tag < b.tag; });
    return settings;
}

// A little-endian directory of the entries, sorted by tag, at the end of `out`, with no
// directory after it; values longer than four bytes follow it, each at an even offset.
void appendDirectory(std::vector<std::uint8_t>& out, const std::vector<ExifSetting>& entries) {
    // Every offset written here counts from the start of `out`, which is correct only because
    // `out` begins with the TIFF header.
    const auto start = static_cast<std::uint32_t>(out.size());
    appendLittle(out, static_cast<std::uint32_t>(entries.size()), 2);
    // Where the first out-of-line value lands: past the count, the entries and the four-byte
    // next-directory link. With start 8 and three entries, that is 8 + 2 + 36 + 4 = 50.
    const std::uint32_t next =
        start + 2 + static_cast<std::uint32_t>(kEntryBytes * entries.size()) + 4;
    std::vector<std::uint8_t> after;
    for (const ExifSetting& entry : entries) {
        appendLittle(out, entry.tag, 2);
        appendLittle(out, entry.type, 2);
        appendLittle(out, entry.count, 4);
        if (entry.values.size() <= 4) {
            std::vector<std::uint8_t> inside = entry.values;
            // Short values are padded with zeros to fill the four-byte field.
            inside.resize(4, 0);
            out.insert(out.end(), inside.begin(), inside.end());
        } else {
            appendLittle(out, next + static_cast<std::uint32_t>(after.size()), 4);
            after.insert(after.end(), entry.values.begin(), entry.values.end());
            // Keeps the next following value at an even offset.
            if (after.size() % 2 != 0) after.push_back(0);
        }
    }
    // A zero next-directory link: no further directory in this chain.
    appendLittle(out, 0, 4);
    out.insert(out.end(), after.begin(), after.end());
}

}  // namespace

void keepOnlyRgbProfile(PictureMetadata& metadata) {
    // Bytes 16 to 19 of the profile's header: "RGB ", "GRAY", "CMYK" and the like.
    constexpr std::size_t kColourSpaceAt = 16;
    const std::vector<std::uint8_t>& profile = metadata.iccProfile;
    // A profile too short to hold the colour-space field is dropped as well; an empty one stays
    // empty.
    if (profile.size() < kColourSpaceAt + 4 ||
        std::memcmp(profile.data() + kColourSpaceAt, "RGB ", 4) != 0) {
        metadata.iccProfile.clear();
    }
}

std::vector<std::uint8_t> exifWithoutMark(std::span<const std::uint8_t> block) {
    // Strips the mark only when it is present; a block without it is copied unchanged.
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
    std::optional<std::uint64_t> settingsDirectory;
    forEachEntry(exif, [&](const ExifEntry& entry, const TiffFields& tiff) {
        // Only the first pointer of this tag holding a single 32-bit value is followed.
        if (entry.tag == kExifDirectoryTag && (entry.type == kLong || entry.type == kDirectory) &&
            entry.count == 1 && !settingsDirectory) {
            settingsDirectory = tiff.read(entry.at, 4);
        }
        if (entry.tag == kOrientationTag && entry.type == kShort) {
            const std::uint32_t orientation = tiff.read(entry.at, 2);
            // Orientation 1 and values outside 2..8 leave fields.orientation as it was. A later
            // valid entry overrides an earlier one.
            if (orientation >= 2 && orientation <= 8) {
                fields.orientation = static_cast<std::uint16_t>(orientation);
            }
        }
        const bool copied = std::find(std::begin(kExifTextTags), std::end(kExifTextTags),
                                      entry.tag) != std::end(kExifTextTags);
        const bool seen = std::any_of(fields.texts.begin(), fields.texts.end(),
                                      [&](const auto& text) { return text.first == entry.tag; });
        // Copies only the first ASCII entry of each tag in kExifTextTags; a text that is empty up
        // to its NUL is dropped.
        if (copied && !seen && entry.type == kAscii) {
            const auto* first = exif.data() + entry.at;
            // Up to the first NUL: the rest of the count is padding, or nothing TIFF can hold.
            std::string text(first, std::find(first, first + entry.bytes, 0));
            if (!text.empty()) fields.texts.emplace_back(entry.tag, std::move(text));
        }
    });
    // The tags are unique, so this orders the texts by tag.
    std::sort(fields.texts.begin(), fields.texts.end());
    // The sub-directory is read after the first directory's walk, from the first pointer found
    // there.
    if (settingsDirectory) fields.settings = settingsAt(exif, *settingsDirectory);
    return fields;
}

std::vector<std::uint8_t> exifBlockOf(const ExifFields& fields) {
    if (fields.empty()) return {};
    std::vector<ExifSetting> entries;
    if (fields.orientation != 0) {
        // Orientation is at most 8, so its low byte followed by a zero makes the little-endian
        // SHORT.
        entries.push_back({kOrientationTag, kShort, 1, {std::uint8_t(fields.orientation), 0}});
    }
    for (const auto& [tag, text] : fields.texts) {
        ExifSetting entry{
            tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), {text.begin(), text.end()}};
        entry.values.push_back(0);
        entries.push_back(std::move(entry));
    }
    // Where the sub-IFD goes is known once the first directory is written.
    if (!fields.settings.empty()) entries.push_back({kExifDirectoryTag, kLong, 1, {0, 0, 0, 0}});
    std::sort(entries.begin(), entries.end(),
              [](const ExifSetting& a, const ExifSetting& b) { return a.tag < b.tag; });

    // Little-endian header with the first directory at offset 8, right after it.
    std::vector<std::uint8_t> out = {'I', 'I', '*', 0, 8, 0, 0, 0};
    appendDirectory(out, entries);
    if (!fields.settings.empty()) {
        const auto pointer = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.tag == kExifDirectoryTag;
        });
        // The pointer entry's value field: 8 for the header, 2 for the count, twelve bytes per
        // earlier entry, then 8 for tag, type and count. At index 2 that is 8 + 2 + 24 + 8 = 42.
        const std::uint64_t valueAt =
            8 + 2 + kEntryBytes * std::uint64_t(pointer - entries.begin()) + 8;
        // The sub-directory follows the first directory and its values, which end on an even
        // offset.
        const auto subDirectory = static_cast<std::uint32_t>(out.size());
        storeLittle(out.data() + valueAt, subDirectory, 4);
        appendDirectory(out, fields.settings);
    }
    return out;
}

// Sets each orientation SHORT of the first directory to 1, in the block's own byte order, leaving
// its size and all offsets unchanged.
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
