#include "formats/any_picture.h"

#include <algorithm>
#include <cstring>

#include "formats/codecs.h"
#include "picture_files/bitmap_file.h"
#include "picture_files/bmp_reader.h"
#include "picture_files/bmp_writer.h"
#include "picture_files/errors.h"
#include "picture_files/pixel_store.h"

namespace recolor {
namespace {

// Bytes already taken from a source, handed out again before the rest of it.
class ReplayedSource final : public ByteSource {
  public:
    ReplayedSource(std::span<const std::uint8_t> head, ByteSource& rest)
        : head_(head), rest_(rest) {}

    std::uint64_t remaining() const override {
        const std::uint64_t rest = rest_.remaining();
        return rest == kUnknownLength ? kUnknownLength : (head_.size() - position_) + rest;
    }
    std::size_t read(std::span<std::uint8_t> target) override {
        const std::size_t fromHead = std::min(target.size(), head_.size() - position_);
        std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(position_), fromHead,
                    target.begin());
        position_ += fromHead;
        if (fromHead == target.size()) return fromHead;
        return fromHead + rest_.read(target.subspan(fromHead));
    }

  private:
    std::span<const std::uint8_t> head_;
    std::size_t position_ = 0;
    ByteSource& rest_;
};

// Reads until the source ends or `buffer` is full; returns how many bytes were read.
std::size_t readUpTo(ByteSource& source, std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const std::size_t got = source.read(buffer.subspan(filled));
        if (got == 0) break;
        filled += got;
    }
    return filled;
}

// The whole file in memory, for the libraries. No compressed file this tool can decode is
// larger than the largest picture it may hold.
std::vector<std::uint8_t> wholeFile(std::span<const std::uint8_t> head, ByteSource& rest) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    // A stream of unknown length grows as its bytes arrive.
    if (const std::uint64_t known = rest.remaining(); known != kUnknownLength) {
        bytes.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(head.size() + known, kMaxPixelStoreBytes)));
    }
    for (;;) {
        const std::size_t filled = bytes.size();
        if (filled >= kMaxPixelStoreBytes) throw PictureFileError(kOutOfMemoryMessage);
        bytes.resize(filled + kChunk);
        const std::size_t got = readUpTo(rest, std::span(bytes).subspan(filled));
        bytes.resize(filled + got);
        if (got < kChunk) return bytes;
    }
}

PictureFile decodeWhole(PictureFormat format, std::span<const std::uint8_t> file) {
    switch (format) {
        case PictureFormat::Png:
            return decodePng(file);
        case PictureFormat::Jpeg:
            return decodeJpeg(file);
        case PictureFormat::Webp:
            return decodeWebp(file);
        case PictureFormat::Bmp:
            break;
    }
    throw PictureFileError(kInvalidBitmapMessage);
}

std::vector<std::uint8_t> encodedAs(const EncodeSettings& settings, const EncoderRows& rows,
                                    const PictureMetadata& metadata) {
    switch (settings.format) {
        case PictureFormat::Png:
            return encodePng(rows, metadata);
        case PictureFormat::Jpeg:
            return encodeJpeg(rows, metadata, settings.quality);
        default:
            return encodeWebp(rows, metadata, settings.quality, settings.lossless);
    }
}

}  // namespace

std::vector<std::uint8_t> exifWithoutMark(std::span<const std::uint8_t> block) {
    if (block.size() >= sizeof(kExifMark) &&
        std::memcmp(block.data(), kExifMark, sizeof(kExifMark)) == 0) {
        block = block.subspan(sizeof(kExifMark));
    }
    return {block.begin(), block.end()};
}

PictureFile readAnyPicture(ByteSource& source) {
    std::uint8_t head[kSignatureBytes];
    const std::span<const std::uint8_t> taken(head, readUpTo(source, head));
    const std::optional<PictureFormat> format = formatOfSignature(taken);
    if (!format) throw PictureFileError(kInvalidBitmapMessage);
    if (format == PictureFormat::Bmp) {
        ReplayedSource replayed(taken, source);
        PictureFile file;
        file.picture = readBmp(replayed);
        return file;
    }
    const std::vector<std::uint8_t> bytes = wholeFile(taken, source);
    return decodeWhole(*format, bytes);
}

void writeAsFormat(const PictureFile& file, const EncodeSettings& settings, ByteSink& sink) {
    if (settings.format == PictureFormat::Bmp || file.picture.empty()) {
        writeBmp(file.picture, sink);
        return;
    }
    Picture scratch;
    const EncoderRows rows = encoderRows(file, scratch);
    sink.write(encodedAs(settings, rows, file.metadata));
}

PictureFile loadAnyPictureFile(const std::string& path) {
    PictureFile file;
    readFromFile(path, [&](ByteSource& source) { file = readAnyPicture(source); });
    return file;
}

void savePictureFileAs(const PictureFile& file, const EncodeSettings& settings,
                       const std::string& path) {
    writeToFile(path, [&](ByteSink& sink) { writeAsFormat(file, settings, sink); });
}

}  // namespace recolor
