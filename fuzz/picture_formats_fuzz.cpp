// Reads arbitrary bytes as recolor-cli reads a file of any format, through each library's
// decoder, whole or a band of rows at a time; a picture that decodes is written in one of the
// formats and must read back with the same size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/format_table.h"
#include "formats/row_handoff.h"
#include "formats/row_stream.h"
#include "fuzz/fuzz_checks.h"
#include "picture/errors.h"

namespace {

using namespace recolor;
using fuzz::isUsersMessage;
using fuzz::isWritersMessage;
using fuzz::require;

// Encoding is slow next to decoding; larger pictures are only decoded.
constexpr std::int64_t kLargestRewritten = 256 * 256;
// A streamed picture's band is held whole; one wider than this is not streamed here.
constexpr std::uint64_t kLargestBand = std::uint64_t{64} << 20;

// Bytes in memory read as a regular file is, out of order too, so that the readers that
// stream rows from a file take them.
class FileLikeSource final : public ByteSource {
  public:
    explicit FileLikeSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t remaining() const override { return bytes_.size() - position_; }
    std::size_t read(std::span<std::uint8_t> target) override {
        const std::size_t got = readAt(position_, target);
        position_ += got;
        return got;
    }
    bool readsAt() const override { return true; }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> target) override {
        if (offset >= bytes_.size()) return 0;
        const std::size_t got = std::min<std::uint64_t>(target.size(), bytes_.size() - offset);
        std::memcpy(target.data(), bytes_.data() + offset, got);
        return got;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Takes a streamed picture's bands into one band's store, each over the last, and checks
// that they come in order and within the picture.
class OneBand final : public RowTarget {
  public:
    void begin(const RowsHead& head) override {
        const std::uint64_t rowBytes = std::uint64_t{head.width} * (head.alpha ? 4 : 3);
        rows_ = bandRowsFor(rowBytes);
        if (rowBytes * rows_ > kLargestBand) throw RowsOutOfOrder();
        height_ = head.height;
        band_ =
            Picture::create(static_cast<std::int32_t>(head.width), static_cast<std::int32_t>(rows_),
                            PixelFormat{head.alpha ? 32 : 24, {}, head.alpha}, RowOrder::TopDown);
    }
    std::uint32_t bandRows() const override { return rows_; }
    RowsFromTop rowsToFill(std::uint32_t first, std::uint32_t end) override {
        require(first == filled_ && end > first && end - first <= rows_ && end <= height_);
        return {band_.writablePixelBytes().data(), static_cast<std::ptrdiff_t>(band_.rowBytes()),
                first};
    }
    void rowsFilled(std::uint32_t end) override {
        require(end > filled_ && end <= height_);
        filled_ = end;
    }

  private:
    Picture band_;
    std::uint32_t rows_ = 1;
    std::uint32_t height_ = 0;
    std::uint32_t filled_ = 0;
};

// Reads the bytes as recolor-cli streams a large file, a band of rows at a time.
void stream(std::span<const std::uint8_t> bytes) {
    FileLikeSource source(bytes);
    OneBand band;
    try {
        (void)streamPicture(source, {}, band);
    } catch (const RowsOutOfOrder&) {
    } catch (const PictureFileError& error) {
        require(isUsersMessage(error.what()));
    }
}

void rewrite(const PictureFile& file, PictureFormat format) {
    MemoryByteSink sink;
    try {
        writePicture(file, {format, 75, false}, sink);
    } catch (const PictureFileError& error) {
        // A picture too large for the format (1 x 65501 as JPEG) is the encoder's to refuse.
        require(isWritersMessage(error.what()));
        return;
    }
    MemoryByteSource source(sink.bytes());
    const PictureFile again = readPicture(source, FormatSet::all());
    // AVIF stores an EXIF quarter turn as its own rotation, which comes back applied; the
    // library reads the orientation by its own rules, so either way round is an answer there.
    const bool same = again.picture.width() == file.picture.width() &&
                      again.picture.height() == file.picture.height();
    const bool turned = again.picture.width() == file.picture.height() &&
                        again.picture.height() == file.picture.width();
    require(same || (format == PictureFormat::Avif && turned));
}

// One of the formats with a writer, chosen by the input so that each is reached.
PictureFormat writableFormat(std::size_t choice) {
    std::vector<PictureFormat> writable;
    for (const FormatRow& row : formatTable()) {
        if (row.write != nullptr) writable.push_back(row.format);
    }
    return writable[choice % writable.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A quarter of the inputs are streamed instead.
    if (size % 4 == 2) {
        stream({data, size});
        return 0;
    }
    MemoryByteSource source({data, size});
    // Most of the others are read as a large file is when it is written while read: the
    // readers that can pass their rows on as they go.
    RowHandoff handoff([](Picture&, std::size_t, std::size_t) {});
    PictureFile file;
    try {
        file = readPicture(source, FormatSet::all(), {}, size % 2 == 1 ? &handoff : nullptr);
    } catch (const PictureFileError& error) {
        require(isUsersMessage(error.what()));
        return 0;
    }
    const std::int64_t pixels = std::int64_t{file.picture.width()} * file.picture.height();
    if (!file.picture.empty() && pixels <= kLargestRewritten) {
        rewrite(file, writableFormat(size));
    }
    return 0;
}
