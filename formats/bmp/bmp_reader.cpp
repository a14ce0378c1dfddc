#include "formats/bmp/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "files/memory_stream.h"
#include "formats/bmp/bmp_details.h"
#include "formats/bmp/bmp_format.h"
#include "formats/bmp/rle_decoder.h"
#include "formats/coded_rows.h"
#include "formats/format_errors.h"
#include "formats/row_stream.h"
#include "picture/little_endian.h"
#include "picture/pixel_store.h"

namespace recolor {
namespace {

// The header as the rest of the reading sees it: a core header's four values widened into
// an info header, or the first 40 bytes of a longer one with its masks.
struct InfoHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
    std::optional<ChannelMasks> masks;
};

[[noreturn]] void fail(const char* message) { throw PictureFileError(message); }

bool readExactly(ByteSource& source, std::span<std::uint8_t> target) {
    return source.read(target) == target.size();
}

// Appends up to `count` bytes to `bytes`. From a source of unknown length the buffer grows
// with the bytes that arrive, so a length that a file claims costs no memory until its bytes
// are there.
void appendUpTo(ByteSource& source, std::uint64_t count, std::vector<std::uint8_t>& bytes) {
    const std::size_t start = bytes.size();
    if (source.remaining() != kUnknownLength) {
        bytes.resize(start + static_cast<std::size_t>(std::min(count, source.remaining())));
        bytes.resize(start + source.read(std::span(bytes).subspan(start)));
        return;
    }
    constexpr std::uint64_t kFirstPiece = std::uint64_t{1} << 16;
    while (bytes.size() - start < count) {
        const std::size_t end = bytes.size();
        const auto piece = static_cast<std::size_t>(
            std::min(count - (end - start), std::max<std::uint64_t>(kFirstPiece, end)));
        bytes.resize(end + piece);
        const std::size_t got = source.read(std::span(bytes).subspan(end));
        bytes.resize(end + got);
        if (got < piece) break;
    }
}

std::vector<std::uint8_t> readOrFail(ByteSource& source, std::uint64_t count, const char* message) {
    if (count > source.remaining()) {
        fail(message);
    }
    std::vector<std::uint8_t> bytes;
    appendUpTo(source, count, bytes);
    if (bytes.size() != count) {
        fail(message);
    }
    return bytes;
}

ChannelMasks masksAt(std::span<const std::uint8_t> bytes) {
    return {loadU32(bytes, 0), loadU32(bytes, 4), loadU32(bytes, 8)};
}

InfoHeader parseCoreHeader(std::span<const std::uint8_t> rest) {
    InfoHeader header;
    header.size = kCoreHeaderSize;
    header.width = loadU16(rest, 0);
    header.height = loadU16(rest, 2);
    header.planes = loadU16(rest, 4);
    header.bitCount = loadU16(rest, 6);
    return header;
}

// `rest` is the header after its size field.
InfoHeader parseInfoHeader(std::uint32_t size, std::span<const std::uint8_t> rest) {
    InfoHeader header;
    header.size = size;
    header.width = static_cast<std::int32_t>(loadU32(rest, 0));
    header.height = static_cast<std::int32_t>(loadU32(rest, 4));
    header.planes = loadU16(rest, 8);
    header.bitCount = loadU16(rest, 10);
    header.compression = loadU32(rest, 12);
    header.sizeImage = loadU32(rest, 16);
    header.xPelsPerMeter = static_cast<std::int32_t>(loadU32(rest, 20));
    header.yPelsPerMeter = static_cast<std::int32_t>(loadU32(rest, 24));
    header.clrUsed = loadU32(rest, 28);
    header.clrImportant = loadU32(rest, 32);
    if (size > kInfoHeaderSize && header.compression == kMasksCompression) {
        // The masks follow the 40 bytes in the longer headers; a header that stops inside
        // them leaves the missing ones 0.
        std::array<std::uint8_t, kMaskBlockSize> maskBytes{};
        const auto inHeader = rest.subspan(kInfoHeaderSize - 4);
        std::copy_n(inHeader.begin(), std::min(inHeader.size(), maskBytes.size()),
                    maskBytes.begin());
        header.masks = masksAt(maskBytes);
    }
    return header;
}

bool hasMaskedDepth(const InfoHeader& header) {
    return header.bitCount == 16 || header.bitCount == 32;
}

std::uint32_t colourCount(const InfoHeader& header) {
    if (header.clrUsed != 0) {
        return header.clrUsed;
    }
    switch (header.bitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

bool isRunLength(const InfoHeader& header) {
    return header.compression == kRunLength8 || header.compression == kRunLength4;
}

// Whether the depth and compression make a picture this reader can hold: any depth plain,
// 16 or 32 bits with masks, and run-length rows of their own depth stored bottom-up.
bool knownLayout(const InfoHeader& header) {
    switch (header.compression) {
        case kNoCompression:
            return header.bitCount == 1 || header.bitCount == 4 || header.bitCount == 8 ||
                   header.bitCount == 16 || header.bitCount == 24 || header.bitCount == 32;
        case kMasksCompression:
            return hasMaskedDepth(header);
        case kRunLength8:
            return header.bitCount == 8 && header.height > 0;
        case kRunLength4:
            return header.bitCount == 4 && header.height > 0;
        default:
            return false;
    }
}

// The one place that decides whether a header is legal, right after it is parsed: nothing is
// sized by it and no pixel is read before.
void judgeHeader(const InfoHeader& header, const SizeLimits& limits) {
    if (header.planes != 1 || header.width <= 0 || header.height == 0 || !knownLayout(header) ||
        colourCount(header) > kMaxColourTableEntries) {
        fail(kInvalidBitmapMessage);
    }
    const std::int64_t height = header.height;
    checkSizeLimits(limits, static_cast<std::uint64_t>(header.width),
                    static_cast<std::uint64_t>(height < 0 ? -height : height));
}

std::vector<TableEntry> readColourTable(ByteSource& source, std::uint32_t count, bool core) {
    const std::size_t entrySize = core ? 3 : 4;
    const auto bytes = readOrFail(source, std::uint64_t{count} * entrySize, kReadErrorMessage);
    std::vector<TableEntry> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = bytes.data() + i * entrySize;
        table[i] = {entry[0], entry[1], entry[2], core ? std::uint8_t{0} : entry[3]};
    }
    return table;
}

// The image size a judged header stands for, in 64 bits: at most 32 bits a pixel makes a row
// of under 2^33 bytes, and there are at most 2^31 rows, so nothing wraps.
std::uint64_t imageSize(const InfoHeader& header) {
    if (header.sizeImage != 0 && header.compression != kNoCompression) {
        return header.sizeImage;
    }
    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(header.width) * header.bitCount + 31) / 32 * 4;
    const std::uint64_t rows = header.height < 0 ? 0 - static_cast<std::uint64_t>(header.height)
                                                 : static_cast<std::uint64_t>(header.height);
    return rowBytes * rows;
}

Picture readUncompressed(ByteSource& source, const InfoHeader& header, std::uint64_t pixelCount,
                         std::vector<TableEntry> table) {
    PixelFormat format{header.bitCount, {}};
    if (header.compression == kMasksCompression) {
        format.masks = header.masks.value_or(ChannelMasks{});
    }
    Picture picture =
        Picture::create(header.width, header.height, format, RowOrder::BottomUp, std::move(table));
    const auto store = picture.writablePixelBytes();
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(pixelCount, store.size()));
    // A file that ends early leaves the rest of the rows as they were made: zero.
    source.read(store.first(count));
    return picture;
}

// The file header, the size field and the rest of the header, as read.
struct Headers {
    std::array<std::uint8_t, kFileHeaderSize + 4> start{};
    std::vector<std::uint8_t> rest;
    InfoHeader info;
    bool core = false;
};

// The rest of the headers after the file header, which the caller has read.
Headers readHeaders(ByteSource& source, std::span<const std::uint8_t, kFileHeaderSize> fileHeader,
                    const SizeLimits& limits) {
    Headers headers;
    auto& start = headers.start;
    std::copy(fileHeader.begin(), fileHeader.end(), start.begin());
    if (loadU16(start, 0) != kBitmapFileType) {
        fail(kInvalidBitmapMessage);
    }
    // A file that ends inside its header is no bitmap we can read.
    if (!readExactly(source, std::span(start).subspan(kFileHeaderSize))) {
        fail(kInvalidBitmapMessage);
    }
    const std::uint32_t size = loadU32(start, kFileHeaderSize);
    if (size != kCoreHeaderSize && size < kInfoHeaderSize) {
        fail(kInvalidBitmapMessage);
    }
    headers.core = size == kCoreHeaderSize;
    headers.rest = readOrFail(source, size - 4, kInvalidBitmapMessage);
    headers.info =
        headers.core ? parseCoreHeader(headers.rest) : parseInfoHeader(size, headers.rest);
    judgeHeader(headers.info, limits);
    return headers;
}

// The headers as read and everything after them: the whole file.
std::shared_ptr<const std::vector<std::uint8_t>> readWholeFile(const Headers& headers,
                                                               ByteSource& source) {
    auto whole = std::make_shared<std::vector<std::uint8_t>>();
    const std::uint64_t restLength = source.remaining();
    const bool lengthKnown = restLength != kUnknownLength;
    if (lengthKnown && restLength > kMaxPixelStoreBytes) {
        failOutOfMemory();
    }
    if (lengthKnown) {
        whole->reserve(headers.start.size() + headers.rest.size() + restLength);
    }
    whole->insert(whole->end(), headers.start.begin(), headers.start.end());
    whole->insert(whole->end(), headers.rest.begin(), headers.rest.end());
    const std::size_t restStart = whole->size();
    // One byte more than is allowed shows a stream that is too long.
    appendUpTo(source, lengthKnown ? restLength : kMaxPixelStoreBytes + 1, *whole);
    if (whole->size() - restStart > kMaxPixelStoreBytes) {
        failOutOfMemory();
    }
    return whole;
}

Picture decodeCompressed(ByteSource& input, const InfoHeader& header, std::uint64_t pixelCount,
                         const std::vector<TableEntry>& table) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(pixelCount));
    rows.resize(input.read(rows));
    return decodeRunLength(header.compression == kRunLength4, header.width, header.height, rows,
                           table);
}

// The headers of a file that is not empty, judged; none for the empty file.
std::optional<Headers> readFileHeaders(ByteSource& source, const SizeLimits& limits) {
    std::array<std::uint8_t, kFileHeaderSize> fileHeader{};
    const std::size_t headerBytes = source.read(fileHeader);
    if (headerBytes == 0) {
        return std::nullopt;
    }
    if (headerBytes < fileHeader.size()) {
        fail(kReadErrorMessage);
    }
    return readHeaders(source, fileHeader, limits);
}

// Reads the masks that follow an info header and the colour table, which the rows follow
// whatever the file header's pixel offset says.
std::vector<TableEntry> readMasksAndTable(ByteSource& input, const Headers& headers,
                                          InfoHeader& header) {
    if (header.size == kInfoHeaderSize && header.compression == kMasksCompression) {
        header.masks = masksAt(readOrFail(input, kMaskBlockSize, kReadErrorMessage));
    }
    return readColourTable(input, colourCount(header), headers.core);
}

// Where the rows of a file that is streamed come from: top-down rows in order, bottom-up rows
// from the file's end, by offset.
class StoredRows {
  public:
    StoredRows(ByteSource& source, const InfoHeader& header, std::uint64_t rowsStart)
        : source_(source),
          topDown_(header.height < 0),
          height_(static_cast<std::uint32_t>(topDown_ ? -std::int64_t{header.height}
                                                      : std::int64_t{header.height})),
          rowBytes_((static_cast<std::uint64_t>(header.width) * header.bitCount + 31) / 32 * 4),
          rowsStart_(rowsStart) {}

    // Reads the stored row `y` from the top into `row`, which holds rowBytes(), from a file
    // found to hold every row: one that ends early has changed since.
    void read(std::uint32_t y, std::span<std::uint8_t> row) {
        std::size_t got = 0;
        if (topDown_) {
            got = readUpTo(source_, row);
        } else {
            const std::uint64_t stored = std::uint64_t{height_} - 1 - y;
            got = source_.readAt(rowsStart_ + stored * rowBytes_, row);
        }
        if (got != row.size()) fail(kReadErrorMessage);
    }
    // Reads the stored rows [y, end) from the top, rowBytes() each, into `rows` in one call
    // where the source reads by offset.
    void readBand(std::uint32_t y, std::uint32_t end, const RowsFromTop& rows) {
        const auto bytes = static_cast<std::size_t>(rowBytes_);
        if (!source_.readsAt()) {
            for (std::uint32_t r = y; r < end; ++r) read(r, {rows.row(r), bytes});
            return;
        }
        // In the file's order: from the band's last row up, when stored bottom-up.
        pieces_.clear();
        for (std::uint32_t i = 0; i < end - y; ++i) {
            pieces_.emplace_back(rows.row(topDown_ ? y + i : end - 1 - i), bytes);
        }
        const std::uint64_t first = topDown_ ? y : std::uint64_t{height_} - end;
        const std::size_t got = source_.readPiecesAt(rowsStart_ + first * rowBytes_, pieces_);
        if (got != bytes * (end - y)) fail(kReadErrorMessage);
    }
    std::uint64_t rowBytes() const { return rowBytes_; }
    std::uint32_t height() const { return height_; }

  private:
    ByteSource& source_;
    bool topDown_;
    std::uint32_t height_;
    std::uint64_t rowBytes_;
    std::uint64_t rowsStart_;
    std::vector<std::span<std::uint8_t>> pieces_;
};

}  // namespace

PictureFile readBmp(ByteSource& source, const SizeLimits& limits) {
    const std::optional<Headers> read = readFileHeaders(source, limits);
    if (!read) {
        return {};
    }
    const Headers& headers = *read;
    InfoHeader header = headers.info;

    // Run-length rows: the whole file is kept, and the rest is read from that copy.
    std::shared_ptr<const std::vector<std::uint8_t>> fileCopy;
    std::optional<MemoryByteSource> rest;
    ByteSource* input = &source;
    if (isRunLength(header)) {
        fileCopy = readWholeFile(headers, source);
        const std::size_t headerLength = headers.start.size() + headers.rest.size();
        rest.emplace(std::span<const std::uint8_t>(*fileCopy).subspan(headerLength));
        input = &*rest;
    }

    std::vector<TableEntry> table = readMasksAndTable(*input, headers, header);
    const std::uint32_t colours = colourCount(header);
    const std::uint64_t pixelCount = std::min(imageSize(header), input->remaining());

    PictureFile file;
    file.picture = fileCopy ? decodeCompressed(*input, header, pixelCount, table)
                            : readUncompressed(*input, header, pixelCount, std::move(table));
    BmpDetails details;
    details.xPelsPerMeter = header.xPelsPerMeter;
    details.yPelsPerMeter = header.yPelsPerMeter;
    details.coloursUsed = colours;
    details.coloursImportant = header.clrImportant;
    details.headerKind = headers.core ? HeaderKind::Core : HeaderKind::Info;
    details.decodedFromCompressed = fileCopy != nullptr;
    details.fileCopy = std::move(fileCopy);
    details.revision = file.picture.revision();
    file.bmp = std::make_shared<const BmpDetails>(std::move(details));
    return file;
}

PictureFile streamBmp(ByteSource& source, std::uint64_t fileBytes, const SizeLimits& limits,
                      RowTarget& target) {
    const std::optional<Headers> read = readFileHeaders(source, limits);
    // Plain rows of 24 or 32 bits a pixel; the rest (run-length rows, masks, colour indices)
    // stays whole. A fourth byte is no opacity: the rows are given as 24-bit BGR.
    if (!read || read->info.compression != kNoCompression ||
        (read->info.bitCount != 24 && read->info.bitCount != 32)) {
        throw RowsOutOfOrder();
    }
    InfoHeader header = read->info;
    if (header.height > 0 && !source.readsAt()) throw RowsOutOfOrder();
    const std::vector<TableEntry> table = readMasksAndTable(source, *read, header);
    const std::uint64_t rowsStart =
        read->start.size() + read->rest.size() + std::uint64_t{table.size()} * (read->core ? 3 : 4);
    // A file that ends before its rows do has the rest of them zero, as the whole picture
    // holds them, where that can be held: a huge claim with a tiny body is refused there, rather
    // than written out from nothing.
    if (fileBytes < rowsStart || fileBytes - rowsStart < imageSize(header)) throw RowsOutOfOrder();
    StoredRows stored(source, header, rowsStart);
    const auto width = static_cast<std::uint32_t>(header.width);
    RowsHead head{PictureFormat::Bmp, width, stored.height(), false, {}, nullptr};
    // Written back as they came where the rows as streamed are the picture: 24 bits a pixel,
    // with no colour table the writer would write back, nor a field that speaks for it.
    if (header.bitCount == 24 && table.empty() && header.clrImportant == 0) {
        BmpDetails details;
        details.xPelsPerMeter = header.xPelsPerMeter;
        details.yPelsPerMeter = header.yPelsPerMeter;
        details.headerKind = read->core ? HeaderKind::Core : HeaderKind::Info;
        details.streamedOrder = header.height < 0 ? RowOrder::TopDown : RowOrder::BottomUp;
        head.bmp = std::make_shared<const BmpDetails>(details);
    }
    target.begin(head);
    const int pixelBytes = header.bitCount / 8;
    const auto rowBytes = static_cast<std::size_t>(stored.rowBytes());
    std::vector<std::uint8_t> row;
    const std::uint32_t band = target.bandRows();
    for (std::uint32_t y = 0; y < stored.height();) {
        const std::uint32_t end = std::min(stored.height(), y + band);
        const RowsFromTop rows = target.rowsToFill(y, end);
        // 24-bit rows, their padding with them as the whole picture holds it, go straight
        // where they are converted.
        const bool inPlace = pixelBytes == 3 && std::cmp_greater_equal(rows.stride, rowBytes);
        if (inPlace) {
            stored.readBand(y, end, rows);
            target.rowsFilled(end);
            y = end;
            continue;
        }
        row.resize(rowBytes);
        for (std::uint32_t r = y; r < end; ++r) {
            std::uint8_t* out = rows.row(r);
            stored.read(r, row);
            if (pixelBytes == 3) {
                std::copy_n(row.begin(), std::size_t{width} * 3, out);
                continue;
            }
            for (std::size_t x = 0; x < width; ++x) {
                std::copy_n(row.begin() + static_cast<std::ptrdiff_t>(x * 4), 3, out + x * 3);
            }
        }
        target.rowsFilled(end);
        y = end;
    }
    PictureFile file;
    file.format = PictureFormat::Bmp;
    return file;
}

bool isBmp(std::span<const std::uint8_t> head) {
    // A file too short to tell is the BMP reader's to judge, as the window judges it.
    constexpr std::string_view kMark = "BM";
    const std::size_t length = std::min(head.size(), kMark.size());
    return std::equal(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(length),
                      kMark.begin());
}

}  // namespace recolor
