/*
 * Reads the orientation, the text tags and the Exif sub-IFD's settings of an EXIF block into
 * ExifFields, and writes such fields back as a new little-endian TIFF block. readExifFields walks
 * the first directory through forEachEntry and keeps the first pointer to the sub-IFD. Only after
 * that walk does it read the sub-IFD with settingsAt, which stores each value in little-endian
 * order so that exifBlockOf can copy it unchanged. exifBlockOf builds one directory with
 * appendDirectory and, when there are settings, a second one after it, then fills in the pointer
 * once the second directory's offset is known. markUpright rewrites orientation entries in place,
 * in the block's own byte order.
 */
#include "formats/exif.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "formats/ifd_reader.h"
#include "picture/little_endian.h"

namespace recolor {
namespace {

// The entry's values in little-endian order: a fraction is two 32-bit values.
std::vector<std::uint8_t> littleEndianValues(const IfdEntry& entry, const TiffFields& tiff) {
    const bool fraction = entry.type == kRationalType || entry.type == kSignedRationalType;
    const auto size = static_cast<int>(fraction ? 4 : ifdTypeBytes(entry.type));
    std::vector<std::uint8_t> values;
    values.reserve(entry.bytes);
    // Byte by byte, for values of up to eight bytes (doubles) alike.
    for (std::uint64_t at = entry.at; at < entry.at + entry.bytes; at += size) {
        for (int i = 0; i < size; ++i) {
            // In a big-endian block the bytes of each value are read back to front, so a SHORT
            // stored as 12 34 becomes 34 12, and a rational's numerator and denominator are each
            // reversed on their own.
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
    forEachEntryAt(exif, directory, [&](const IfdEntry& entry, const TiffFields& tiff) {
        const bool offsets = entry.type == kDirectoryType ||
                             std::find(std::begin(kExifOffsetTags), std::end(kExifOffsetTags),
                                       entry.tag) != std::end(kExifOffsetTags);
        const bool seen = std::any_of(settings.begin(), settings.end(), [&](const auto& setting) {
            return setting.tag == entry.tag;
        });
        // The limit is checked by subtracting, not by adding: bytes never exceeds
        // kLargestExifSettings, so the difference cannot wrap. An entry that does not fit is
        // skipped, while a later, smaller one may still be taken. Of a tag given twice, the first
        // entry is kept.
        if (offsets || seen || entry.bytes > kLargestExifSettings - bytes) return;
        bytes += entry.bytes;
        settings.push_back({entry.tag, entry.type, entry.count, littleEndianValues(entry, tiff)});
    });
    // appendDirectory writes entries in the order it is given them, and a TIFF directory lists its
    // tags in ascending order.
    std::sort(settings.begin(), settings.end(),
              [](const ExifSetting& a, const ExifSetting& b) { return a.tag < b.tag; });
    return settings;
}

// A little-endian directory of the entries, sorted by tag, at the end of `out`, with no
// directory after it; values longer than four bytes follow it, each at an even offset.
void appendDirectory(std::vector<std::uint8_t>& out, const std::vector<ExifSetting>& entries) {
    // Offsets are counted from the start of out, so out must begin with the TIFF header.
    const auto start = static_cast<std::uint32_t>(out.size());
    appendLittle(out, static_cast<std::uint32_t>(entries.size()), 2);
    // Values stored outside the entries begin after the count (2 bytes), the entries and the
    // next-directory offset (4 bytes). For three entries written at 8, that is 8 + 2 + 3 ×
    // kIfdEntryBytes + 4.
    const std::uint32_t next =
        start + 2 + static_cast<std::uint32_t>(kIfdEntryBytes * entries.size()) + 4;
    std::vector<std::uint8_t> after;
    for (const ExifSetting& entry : entries) {
        appendLittle(out, entry.tag, 2);
        appendLittle(out, entry.type, 2);
        appendLittle(out, entry.count, 4);
        // Values of four bytes or fewer sit in the entry itself, padded with zeros: an orientation
        // of {6, 0} is stored as {6, 0, 0, 0}.
        if (entry.values.size() <= 4) {
            std::vector<std::uint8_t> inside = entry.values;
            inside.resize(4, 0);
            out.insert(out.end(), inside.begin(), inside.end());
        } else {
            // Longer values are gathered in after, and the entry holds the offset they will have.
            // An odd length gets one zero byte, so a 5-byte text takes 6 bytes and the next value
            // starts at an even offset.
            appendLittle(out, next + static_cast<std::uint32_t>(after.size()), 4);
            after.insert(after.end(), entry.values.begin(), entry.values.end());
            if (after.size() % 2 != 0) after.push_back(0);
        }
    }
    // A next-directory offset of 0 ends the chain. The gathered values go only after it, which is
    // where next placed them.
    appendLittle(out, 0, 4);
    out.insert(out.end(), after.begin(), after.end());
}

}  // namespace

std::vector<std::uint8_t> exifWithoutMark(std::span<const std::uint8_t> block) {
    // Without the mark, the block is returned whole, so a block that already starts at its TIFF
    // header passes through unchanged.
    if (block.size() >= sizeof(kExifMark) &&
        std::memcmp(block.data(), kExifMark, sizeof(kExifMark)) == 0) {
        block = block.subspan(sizeof(kExifMark));
    }
    return {block.begin(), block.end()};
}

ExifFields readExifFields(std::span<const std::uint8_t> exif) {
    ExifFields fields;
    std::optional<std::uint64_t> settingsDirectory;
    forEachEntry(exif, [&](const IfdEntry& entry, const TiffFields& tiff) {
        // Only the first single-valued LONG or IFD pointer is kept; later ones are ignored.
        if (entry.tag == kExifDirectoryTag &&
            (entry.type == kLongType || entry.type == kDirectoryType) && entry.count == 1 &&
            !settingsDirectory) {
            settingsDirectory = tiff.read(entry.at, 4);
        }
        if (entry.tag == kOrientationTag && entry.type == kShortType) {
            const std::uint32_t orientation = tiff.read(entry.at, 2);
            // Orientation 1 and values outside 2 to 8 leave the field at 0, so a block that says
            // "as stored" adds no orientation entry when it is written back.
            if (orientation >= 2 && orientation <= 8) {
                fields.orientation = static_cast<std::uint16_t>(orientation);
            }
        }
        const bool copied = std::find(std::begin(kExifTextTags), std::end(kExifTextTags),
                                      entry.tag) != std::end(kExifTextTags);
        const bool seen = std::any_of(fields.texts.begin(), fields.texts.end(),
                                      [&](const auto& text) { return text.first == entry.tag; });
        // Only ASCII-typed entries of the listed tags count, and only the first entry of each tag.
        if (copied && !seen && entry.type == kAsciiType) {
            const auto* first = exif.data() + entry.at;
            // Up to the first NUL: the rest of the count is padding, or nothing TIFF can hold.
            std::string text(first, std::find(first, first + entry.bytes, 0));
            // A text that starts with NUL is empty and is dropped, so exifBlockOf never writes an
            // empty string.
            if (!text.empty()) fields.texts.emplace_back(entry.tag, std::move(text));
        }
    });
    // Each tag occurs once here, so sorting the pairs orders them by tag alone.
    std::sort(fields.texts.begin(), fields.texts.end());
    // The sub-IFD is read after the walk, so it makes no difference where in the first directory
    // the pointer entry comes.
    if (settingsDirectory) fields.settings = settingsAt(exif, *settingsDirectory);
    return fields;
}

std::vector<std::uint8_t> exifBlockOf(const ExifFields& fields) {
    // With no fields there is no block at all, rather than a header with an empty directory.
    if (fields.empty()) return {};
    std::vector<ExifSetting> entries;
    if (fields.orientation != 0) {
        // A SHORT value of 2 to 8 fits in its low byte; in little-endian order the high byte that
        // follows is 0.
        entries.push_back({kOrientationTag, kShortType, 1, {std::uint8_t(fields.orientation), 0}});
    }
    for (const auto& [tag, text] : fields.texts) {
        // The count includes the NUL appended below, so a text of 5 characters has a count of 6.
        ExifSetting entry{tag,
                          kAsciiType,
                          static_cast<std::uint32_t>(text.size() + 1),
                          {text.begin(), text.end()}};
        entry.values.push_back(0);
        entries.push_back(std::move(entry));
    }
    // Where the sub-IFD goes is known once the first directory is written.
    if (!fields.settings.empty())
        entries.push_back({kExifDirectoryTag, kLongType, 1, {0, 0, 0, 0}});
    // The sort puts the orientation, the texts and the zero-filled sub-IFD pointer in ascending
    // tag order for the first directory.
    std::sort(entries.begin(), entries.end(),
              [](const ExifSetting& a, const ExifSetting& b) { return a.tag < b.tag; });

    // This is the little-endian TIFF header, whose last four bytes place the first directory at
    // offset 8, right after it; valueAt below counts from that 8.
    std::vector<std::uint8_t> out = {'I', 'I', '*', 0, 8, 0, 0, 0};
    appendDirectory(out, entries);
    if (!fields.settings.empty()) {
        const auto pointer = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.tag == kExifDirectoryTag;
        });
        // This is the offset of the pointer entry's value field: 8 for the header, 2 for the
        // count, the entries before it, then 8 bytes of tag, type and count. With the pointer as
        // the third entry, it is 8 + 2 + 2 × kIfdEntryBytes + 8.
        const std::uint64_t valueAt =
            8 + 2 + kIfdEntryBytes * std::uint64_t(pointer - entries.begin()) + 8;
        const auto subDirectory = static_cast<std::uint32_t>(out.size());
        storeLittle(out.data() + valueAt, subDirectory, 4);
        appendDirectory(out, fields.settings);
    }
    return out;
}

void markUpright(std::vector<std::uint8_t>& exif) {
    // Positions are only collected during the walk and written afterwards, so the bytes
    // forEachEntry reads do not change while it reads them.
    std::vector<std::uint64_t> found;
    bool bigEndian = false;
    forEachEntry(exif, [&](const IfdEntry& entry, const TiffFields& tiff) {
        if (entry.tag == kOrientationTag && entry.type == kShortType) found.push_back(entry.at);
        // The byte order comes from the callback. A block without entries leaves found empty, so
        // the default value is never used.
        bigEndian = tiff.bigEndian();
    });
    for (const std::uint64_t at : found) {
        // Writes 1 as a SHORT in the block's own byte order: 00 01 when big-endian, 01 00 when
        // little-endian, for every SHORT orientation entry found.
        exif[at + (bigEndian ? 1 : 0)] = 1;
        exif[at + (bigEndian ? 0 : 1)] = 0;
    }
}

}  // namespace recolor
