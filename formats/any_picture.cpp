/*
 * Picks a reader or writer for a picture from the format table and runs it. readPicture takes the
 * first bytes to recognise the format, falls back to the BMP reader for anything unknown, and
 * hands those bytes back to the chosen reader. streamPicture does the same, but only for formats
 * with a row-streaming decoder. writePicture uses the row of the settings' format, and loadPicture
 * and savePicture wrap these in file reading and saving.
 */
#include "formats/any_picture.h"

#include <string>

#include "files/file_io.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "formats/icc_profile.h"

namespace recolor {

namespace {

// What a reader of the format in `row` refuses from the header.
SizeLimits sizeLimitsFor(const ReadLimits& limits, const FormatRow& row) {
    // The side limit comes only with fitOutput, taken from the output format or else the file's
    // own, so a JPEG output refuses a picture whose side is above JPEG's largest.
    SizeLimits sizeLimits;
    sizeLimits.mostPixels = limits.mostPixels;
    if (limits.fitOutput) {
        const FormatRow& output = limits.writtenAs ? formatRow(*limits.writtenAs) : row;
        sizeLimits.largestSide = output.largestSide;
        sizeLimits.sideFormat = output.title;
    }
    return sizeLimits;
}

}  // namespace

FormatSet FormatSet::all() {
    FormatSet set{};
    for (const FormatRow& row : formatTable()) {
        if (isBuilt(row)) set.bits_ |= bitOf(row.format);
    }
    // Set after the loop, so readPicture also refuses by name any recognised format that is
    // unbuilt or unreadable.
    set.namesUnreadable_ = true;
    return set;
}

PictureFile readPicture(ByteSource& source, const FormatSet& accepted, const ReadLimits& limits,
                        RowHandoff* handoff) {
    std::uint8_t head[kSignatureBytes];
    const std::span<const std::uint8_t> taken(head, readUpTo(source, head));
    const std::optional<PictureFormat> format = formatOfSignature(taken);
    // Only a recognised, accepted and built format uses its own reader; every other file goes to
    // BMP.
    const bool known = format && accepted.contains(*format) && isBuilt(formatRow(*format));
    if (accepted.namesUnreadable()) {
        if (format && !isBuilt(formatRow(*format))) {
            throw PictureFileError(std::string(formatRow(*format).title) + kBmpOnlyBuildSuffix);
        }
        if (const auto unreadable = format ? std::nullopt : unreadableFormatOf(taken)) {
            throw PictureFileError(std::string(*unreadable) + kUnsupportedFormatSuffix);
        }
    }
    // The signature bytes already taken are replayed ahead of the rest, so the reader sees the
    // file from its first byte.
    ReplayedSource replayed(taken, source);
    const FormatRow& row = formatRow(known ? *format : PictureFormat::Bmp);
    SizeLimits sizeLimits = sizeLimitsFor(limits, row);
    // The held-pixel limit applies only to formats that could have been streamed instead.
    if (row.streamRows != nullptr) sizeLimits.mostHeldPixels = limits.mostHeldPixels;
    PictureFile file = row.read(replayed, sizeLimits, handoff);
    // Every reader gives RGB pixels, whatever the file held.
    keepOnlyRgbProfile(file.metadata);
    return file;
}

void writePicture(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink) {
    // The empty picture is the empty file, whatever the format.
    const PictureFormat format = file.picture.empty() ? PictureFormat::Bmp : settings.format;
    const FormatRow& row = formatRow(format);
    if (!isBuilt(row)) {
        throw PictureFileError(std::string(row.title) + kBmpOnlyBuildSuffix);
    }
    if (row.write == nullptr) {
        throw PictureFileError(std::string(row.title) + kUnwritableFormatSuffix);
    }
    row.write(file, settings, sink);
}

PictureFile loadPicture(const std::string& path, const FormatSet& accepted,
                        const ReadLimits& limits) {
    PictureFile file;
    readFromFile(path, [&](ByteSource& source) { file = readPicture(source, accepted, limits); });
    return file;
}

std::uint64_t savePicture(const PictureFile& file, const EncodeSettings& settings,
                          const std::string& path) {
    return writeToFile(path, [&](ByteSink& sink) { writePicture(file, settings, sink); });
}

PictureFile streamPicture(ByteSource& source, const ReadLimits& limits, RowTarget& target) {
    // Refused before any byte is read, since the streaming decoder is given the remaining byte
    // count.
    if (source.remaining() == kUnknownLength) throw RowsOutOfOrder();
    std::uint8_t head[kSignatureBytes];
    const std::span<const std::uint8_t> taken(head, readUpTo(source, head));
    const std::optional<PictureFormat> format = formatOfSignature(taken);
    if (!format || !isBuilt(formatRow(*format)) || formatRow(*format).streamRows == nullptr) {
        throw RowsOutOfOrder();
    }
    const FormatRow& row = formatRow(*format);
    ReplayedSource replayed(taken, source);
    PictureFile file =
        row.streamRows(replayed, replayed.remaining(), sizeLimitsFor(limits, row), target);
    keepOnlyRgbProfile(file.metadata);
    return file;
}

}  // namespace recolor
