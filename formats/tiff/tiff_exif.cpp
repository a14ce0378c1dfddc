#include "formats/tiff/tiff_exif.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "formats/exif.h"
#include "picture/little_endian.h"

namespace recolor {
namespace {

// The directory's own tags that an EXIF block holds as well. Orientation 1 is what a file
// without the tag means, and many writers set it; it makes no block.
ExifFields exifFieldsOf(TIFF* tiff) {
    ExifFields fields;
    std::uint16_t orientation = 0;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) != 0 && orientation >= 2 &&
        orientation <= 8) {
        fields.orientation = orientation;
    }
    for (const std::uint16_t tag : kExifTextTags) {
        const char* text = nullptr;
        if (TIFFGetField(tiff, tag, &text) != 0 && text != nullptr && *text != '\0') {
            fields.texts.emplace_back(tag, text);
        }
    }
    return fields;
}

// The simplest fraction within `precision` of `value`, relative, that a TIFF fraction holds:
// libtiff keeps fractions as floating-point numbers, which would make 1/125 of a second
// 8589935/1073741824.
std::optional<std::array<std::uint32_t, 2>> fractionOf(double value, bool isSigned,
                                                       double precision) {
    const std::uint64_t largestTerm = isSigned ? 0x7FFFFFFF : 0xFFFFFFFF;
    const auto largest = static_cast<double>(largestTerm);
    const double magnitude = std::fabs(value);
    if (!std::isfinite(value) || (value < 0 && !isSigned) || magnitude > largest) {
        return std::nullopt;
    }
    // The continued fraction's convergents; each product stays below 2^64.
    std::uint64_t above[2] = {0, 1};
    std::uint64_t below[2] = {1, 0};
    double rest = magnitude;
    for (int term = 0; term < 64; ++term) {
        const double whole = std::floor(rest);
        if (whole > largest) break;
        const auto next = static_cast<std::uint64_t>(whole);
        const std::uint64_t numerator = next * above[1] + above[0];
        const std::uint64_t denominator = next * below[1] + below[0];
        if (numerator > largestTerm || denominator > largestTerm) break;
        above[0] = above[1];
        above[1] = numerator;
        below[0] = below[1];
        below[1] = denominator;
        const double error = std::fabs(double(numerator) / double(denominator) - magnitude);
        if (error <= magnitude * precision || rest == whole) break;
        rest = 1 / (rest - whole);
    }
    if (below[1] == 0) return std::nullopt;
    const auto numerator = static_cast<std::uint32_t>(above[1]);
    return std::array<std::uint32_t, 2>{value < 0 ? 0 - numerator : numerator,
                                        static_cast<std::uint32_t>(below[1])};
}

bool isFraction(TIFFDataType type) { return type == TIFF_RATIONAL || type == TIFF_SRATIONAL; }

// How many bytes each value of the type takes in a file, for the types of EXIF fields libtiff
// keeps as they are stored, or as floating-point numbers for fractions; 0 for the others.
std::size_t storedBytes(TIFFDataType type) {
    switch (type) {
        case TIFF_BYTE:
        case TIFF_SBYTE:
        case TIFF_UNDEFINED:
        case TIFF_ASCII:
            return 1;
        case TIFF_SHORT:
        case TIFF_SSHORT:
            return 2;
        case TIFF_LONG:
        case TIFF_SLONG:
            return 4;
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
            return 8;
        default:
            return 0;
    }
}

// The `count` values at `data`, as libtiff keeps them for the field, in a file's little-endian
// form; nothing for a type libtiff keeps otherwise.
std::vector<std::uint8_t> storedValues(const TIFFField* field, const void* data,
                                       std::uint32_t count) {
    const TIFFDataType type = TIFFFieldDataType(field);
    const int kept = TIFFFieldSetGetSize(field);
    std::vector<std::uint8_t> out;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < count; ++i, bytes += kept) {
        if (isFraction(type) && (kept == 4 || kept == 8)) {
            float single = 0;
            double value = 0;
            if (kept == 4) {
                std::memcpy(&single, bytes, 4);
                value = single;
            } else {
                std::memcpy(&value, bytes, 8);
            }
            const auto fraction =
                fractionOf(value, type == TIFF_SRATIONAL, kept == 4 ? 0x1p-24 : 0x1p-52);
            if (!fraction) return {};
            appendLittle(out, (*fraction)[0], 4);
            appendLittle(out, (*fraction)[1], 4);
        } else if (!isFraction(type) && storedBytes(type) == std::size_t(kept) && kept > 0) {
            std::uint32_t value = 0;
            if (kept == 1) value = bytes[0];
            if (kept == 2) {
                std::uint16_t shortValue = 0;
                std::memcpy(&shortValue, bytes, 2);
                value = shortValue;
            }
            if (kept == 4) std::memcpy(&value, bytes, 4);
            appendLittle(out, value, kept);
        } else {
            return {};
        }
    }
    return out;
}

// One field of the EXIF directory that libtiff has read, as a file stores it; nothing for a
// field libtiff does not know, or keeps in a way not read here.
std::optional<ExifSetting> settingOf(TIFF* tiff, std::uint32_t tag) {
    const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
    if (field == nullptr || TIFFFieldIsAnonymous(field) != 0 || tag > 0xFFFF ||
        std::find(std::begin(kExifOffsetTags), std::end(kExifOffsetTags), tag) !=
            std::end(kExifOffsetTags)) {
        return std::nullopt;
    }
    const TIFFDataType type = TIFFFieldDataType(field);
    ExifSetting setting;
    setting.tag = static_cast<std::uint16_t>(tag);
    setting.type = static_cast<std::uint16_t>(type);
    const int readCount = TIFFFieldReadCount(field);
    void* data = nullptr;
    if (type == TIFF_ASCII) {
        const char* text = nullptr;
        if (TIFFGetField(tiff, tag, &text) == 0 || text == nullptr) return std::nullopt;
        const std::size_t length = strnlen(text, kLargestExifSettings);
        if (length == 0 || length == kLargestExifSettings) return std::nullopt;
        setting.values.assign(text, text + length);
        setting.values.push_back(0);
        setting.count = static_cast<std::uint32_t>(setting.values.size());
        return setting;
    }
    if (TIFFFieldPassCount(field) != 0) {
        std::uint32_t count = 0;
        std::uint16_t shortCount = 0;
        const bool got = TIFFFieldSetGetCountSize(field) == 4
                             ? TIFFGetField(tiff, tag, &count, &data) != 0
                             : TIFFGetField(tiff, tag, &shortCount, &data) != 0;
        setting.count = std::max<std::uint32_t>(count, shortCount);
        if (!got) return std::nullopt;
    } else if (readCount == 1) {
        // One value, of the size libtiff keeps it in.
        alignas(8) std::array<std::uint8_t, 8> value{};
        data = value.data();
        setting.count = 1;
        if (TIFFFieldSetGetSize(field) > 8 || TIFFGetField(tiff, tag, data) == 0) {
            return std::nullopt;
        }
        setting.values = storedValues(field, data, 1);
        return setting.values.empty() ? std::nullopt : std::optional(setting);
    } else if (readCount > 1) {
        setting.count = static_cast<std::uint32_t>(readCount);
        if (TIFFGetField(tiff, tag, &data) == 0) return std::nullopt;
    }
    if (data == nullptr || setting.count == 0 ||
        std::uint64_t{setting.count} * storedBytes(type) > kLargestExifSettings) {
        return std::nullopt;
    }
    setting.values = storedValues(field, data, setting.count);
    if (setting.values.empty()) return std::nullopt;
    return setting;
}

// The fields of the EXIF directory at `offset`, which takes the place of the picture's
// directory in `tiff`. What libtiff refuses or does not know is left out.
std::vector<ExifSetting> settingsOf(TIFF* tiff, std::uint64_t offset) {
    std::vector<ExifSetting> settings;
    if (TIFFReadEXIFDirectory(tiff, offset) == 0) return settings;
    std::uint64_t bytes = 0;
    const int count = TIFFGetTagListCount(tiff);
    for (int i = 0; i < count; ++i) {
        std::optional<ExifSetting> setting = settingOf(tiff, TIFFGetTagListEntry(tiff, i));
        if (!setting || setting->values.size() > kLargestExifSettings - bytes) continue;
        bytes += setting->values.size();
        settings.push_back(std::move(*setting));
    }
    std::sort(settings.begin(), settings.end(),
              [](const ExifSetting& a, const ExifSetting& b) { return a.tag < b.tag; });
    return settings;
}

// The values of a setting stored as `type`, as libtiff keeps them for the field: `kept` bytes
// each, fractions as floating-point numbers. Nothing where a value is not one.
std::vector<std::uint8_t> keptValues(const ExifSetting& setting, TIFFDataType type, int kept) {
    const std::size_t stored = storedBytes(static_cast<TIFFDataType>(setting.type));
    std::vector<std::uint8_t> out;
    if (stored == 0) return out;
    auto readAt = [&](std::size_t at, std::size_t size) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= std::uint32_t{setting.values[at + i]} << (8 * i);
        return value;
    };
    for (std::size_t at = 0; at + stored <= setting.values.size(); at += stored) {
        std::array<std::uint8_t, 8> bytes{};
        if (isFraction(type)) {
            const std::uint32_t numerator = readAt(at, 4);
            const std::uint32_t denominator = readAt(at + 4, 4);
            if (denominator == 0) return {};
            const double value = type == TIFF_SRATIONAL
                                     ? double(static_cast<std::int32_t>(numerator)) /
                                           double(static_cast<std::int32_t>(denominator))
                                     : double(numerator) / double(denominator);
            const auto single = static_cast<float>(value);
            if (kept == 4) std::memcpy(bytes.data(), &single, 4);
            if (kept == 8) std::memcpy(bytes.data(), &value, 8);
        } else {
            // A SHORT value where the field is a LONG is widened, as libtiff reads it.
            const std::uint32_t value = readAt(at, stored);
            if (kept == 1) bytes[0] = static_cast<std::uint8_t>(value);
            if (kept == 2) {
                const auto shortValue = static_cast<std::uint16_t>(value);
                std::memcpy(bytes.data(), &shortValue, 2);
            }
            if (kept == 4) std::memcpy(bytes.data(), &value, 4);
        }
        out.insert(out.end(), bytes.begin(), bytes.begin() + kept);
    }
    return out;
}

// Sets one setting of the EXIF directory being made, where libtiff knows the tag as an EXIF
// field whose type and count the stored ones fit; false for any other.
bool setSetting(TIFF* tiff, const ExifSetting& setting) {
    const TIFFField* field = TIFFFindField(tiff, setting.tag, TIFF_ANY);
    if (field == nullptr || TIFFFieldIsAnonymous(field) != 0) return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    const int count = TIFFFieldWriteCount(field);
    const bool passCount = TIFFFieldPassCount(field) != 0;
    const bool widened =
        type == TIFF_LONG && setting.type == TIFF_SHORT && !passCount && count == 1;
    if ((setting.type != type && !widened) || setting.count == 0 ||
        setting.values.size() !=
            std::uint64_t{setting.count} * storedBytes(static_cast<TIFFDataType>(setting.type))) {
        return false;
    }
    if (type == TIFF_ASCII) {
        const auto end = std::find(setting.values.begin(), setting.values.end(), 0);
        const std::string text(setting.values.begin(), end);
        return !text.empty() && TIFFSetField(tiff, setting.tag, text.c_str()) != 0;
    }
    const int kept = TIFFFieldSetGetSize(field);
    const bool keptAsRead =
        isFraction(type) ? kept == 4 || kept == 8 : std::size_t(kept) == storedBytes(type);
    if (!keptAsRead) return false;
    std::vector<std::uint8_t> values = keptValues(setting, type, kept);
    if (values.empty()) return false;
    if (passCount) {
        if (count == TIFF_VARIABLE2)
            return TIFFSetField(tiff, setting.tag, setting.count, values.data()) != 0;
        return setting.count <= 0xFFFF &&
               TIFFSetField(tiff, setting.tag, static_cast<int>(setting.count), values.data()) != 0;
    }
    if (count > 1) {
        return setting.count == std::uint32_t(count) &&
               TIFFSetField(tiff, setting.tag, values.data()) != 0;
    }
    if (count != 1 || setting.count != 1) return false;
    // One value, passed as C passes it through "...".
    switch (type) {
        case TIFF_BYTE:
        case TIFF_UNDEFINED:
            return TIFFSetField(tiff, setting.tag, int{values[0]}) != 0;
        case TIFF_SBYTE:
            return TIFFSetField(tiff, setting.tag, int{static_cast<std::int8_t>(values[0])}) != 0;
        case TIFF_SHORT:
        case TIFF_SSHORT: {
            std::uint16_t value = 0;
            std::memcpy(&value, values.data(), 2);
            return TIFFSetField(tiff, setting.tag,
                                type == TIFF_SSHORT ? int{static_cast<std::int16_t>(value)}
                                                    : int{value}) != 0;
        }
        case TIFF_LONG:
        case TIFF_SLONG: {
            std::uint32_t value = 0;
            std::memcpy(&value, values.data(), 4);
            return TIFFSetField(tiff, setting.tag, value) != 0;
        }
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL: {
            double value = 0;
            float single = 0;
            if (kept == 4) {
                std::memcpy(&single, values.data(), 4);
                value = single;
            } else {
                std::memcpy(&value, values.data(), 8);
            }
            return TIFFSetField(tiff, setting.tag, value) != 0;
        }
        default:
            return false;
    }
}

}  // namespace

PictureMetadata tiffMetadataOf(TIFF* tiff) {
    PictureMetadata metadata;
    std::uint32_t length = 0;
    void* data = nullptr;
    // A CMYK or grey profile is dropped with every reader's, by keepOnlyRgbProfile().
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) != 0 && data != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        metadata.iccProfile.assign(bytes, bytes + length);
    }
    data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &length, &data) != 0 && data != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        metadata.xmp.assign(bytes, bytes + length);
    }
    ExifFields fields = exifFieldsOf(tiff);
    std::uint64_t settingsAt = 0;
    if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &settingsAt) != 0 && settingsAt != 0) {
        fields.settings = settingsOf(tiff, settingsAt);
    }
    metadata.exif = exifBlockOf(fields);
    return metadata;
}

std::uint64_t writeExifDirectory(TIFF* tiff, const std::vector<ExifSetting>& settings) {
    std::uint64_t offset = 0;
    if (TIFFCreateEXIFDirectory(tiff) == 0) {
        std::size_t set = 0;
        for (const ExifSetting& setting : settings) set += setSetting(tiff, setting) ? 1 : 0;
        if (set == 0 || TIFFWriteCustomDirectory(tiff, &offset) == 0) offset = 0;
    }
    TIFFFreeDirectory(tiff);
    TIFFCreateDirectory(tiff);
    return offset;
}

bool setExifTags(TIFF* tiff, const ExifFields& fields) {
    if (fields.orientation != 0 &&
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, fields.orientation) == 0) {
        return false;
    }
    return std::all_of(fields.texts.begin(), fields.texts.end(), [&](const auto& text) {
        return TIFFSetField(tiff, text.first, text.second.c_str()) != 0;
    });
}

}  // namespace recolor
