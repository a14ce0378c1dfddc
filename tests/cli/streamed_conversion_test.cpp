// Large PNG, JPEG, BMP and TIFF files are streamed a band of rows at a time. Taken onto small
// files through the path thresholds, streaming saves the bytes the whole-picture path saves for
// every picture the tests carry and for tall ones whose rows go round the ring many times, whatever
// the rows of a band; a file cut in its rows saves nothing, leaves no temporary and says so; a
// picture its output format cannot hold is refused from its header.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli/overlapped_conversion.h"
#include "convert/channel_rules.h"
#include "convert/conversion_pass.h"
#include "convert/filter_settings.h"
#include "files/file_calls.h"
#include "files/memory_stream.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/format_errors.h"
#include "formats/jpeg/jpeg_codec.h"
#include "formats/png/png_codec.h"
#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// Never the streamed path, and always it where the formats allow it: for every file, or for
// every picture of more than one pixel, found so by the reader of whole pictures.
constexpr cli::ConversionPaths kWholePicture{UINT64_MAX, 0, 0};
cli::ConversionPaths streamed(std::uint32_t bandRows) { return {0, bandRows, 0}; }
cli::ConversionPaths streamedOnceFound(std::uint32_t bandRows) { return {UINT64_MAX, bandRows, 1}; }

// Noise, with opacity the first `opaqueRows` rows all opaque.
PictureFile noise(std::uint32_t width, std::uint32_t height, bool alpha,
                  std::uint32_t opaqueRows = 0) {
    PictureFile file;
    file.picture = decodeTarget(width, height, alpha);
    const RowsFromTop rows = writableRowsFromTop(file.picture);
    std::mt19937 random(width + height);
    const int pixelBytes = alpha ? 4 : 3;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width * pixelBytes; ++x) {
            rows.row(y)[x] = static_cast<std::uint8_t>(random());
            if (y < opaqueRows && x % 4 == 3) rows.row(y)[x] = 255;
        }
    }
    return file;
}

// The picture with its rows stored from the top, as a BMP file with a negative height has them.
PictureFile topDown(const PictureFile& file) {
    const Picture& from = file.picture;
    PictureFile flipped;
    flipped.picture =
        Picture::create(from.width(), from.height(), from.format(), RowOrder::TopDown);
    const auto source = from.pixelBytes();
    const auto target = flipped.picture.writablePixelBytes();
    const std::size_t rowBytes = from.rowBytes();
    for (std::size_t y = 0; y < static_cast<std::size_t>(from.height()); ++y) {
        std::copy_n(
            source.begin() + static_cast<std::ptrdiff_t>(y * rowBytes), rowBytes,
            target.begin() + static_cast<std::ptrdiff_t>(
                                 (static_cast<std::size_t>(from.height()) - 1 - y) * rowBytes));
    }
    return flipped;
}

std::vector<std::uint8_t> encoded(const PictureFile& file, PictureFormat format,
                                  bool keepOpacity = false) {
    if (format == PictureFormat::Bmp) {
        MemoryByteSink sink;
        writeBmp(file, sink);
        return sink.take();
    }
    Picture scratch;
    EncoderRows rows = encoderRows(file, scratch);
    rows.alpha = rows.alpha || keepOpacity;
    MemoryByteSink sink;
    if (format == PictureFormat::Png) {
        encodePng(rows, file.metadata, {PictureFormat::Png}, sink);
    } else {
        encodeJpeg(rows, file.metadata, {PictureFormat::Jpeg, 90}, sink);
    }
    return sink.take();
}

// An uncompressed TIFF file of the picture's rows as RGB or RGBA, its directory before them:
// in strips of `pieceRows` rows, the last one shorter, or, with `tileWidth`, in tiles of
// `tileWidth` x `pieceRows`, padded where they reach past the picture's right and bottom edges.
std::vector<std::uint8_t> tiffOf(PictureFile file, std::uint32_t pieceRows,
                                 std::uint32_t tileWidth = 0) {
    Picture& picture = file.picture;
    const auto width = static_cast<std::uint32_t>(picture.width());
    const auto height = static_cast<std::uint32_t>(picture.height());
    const bool alpha = picture.format().alpha;
    const std::uint32_t samples = alpha ? 4 : 3;
    const std::uint32_t pieceWidth = tileWidth != 0 ? tileWidth : width;
    const std::uint32_t across = (width + pieceWidth - 1) / pieceWidth;
    const std::uint32_t down = (height + pieceRows - 1) / pieceRows;
    const std::uint32_t pieces = across * down;
    const std::uint32_t tagCount = tileWidth != 0 ? 11 : 10;
    const std::uint32_t directoryBytes = 2 + tagCount * 12 + 4;
    const std::uint32_t bitsAt = 8 + directoryBytes;
    const std::uint32_t offsetsAt = bitsAt + 8;
    const std::uint32_t countsAt = offsetsAt + 4 * pieces;
    std::uint32_t dataAt = countsAt + 4 * pieces;
    std::vector<std::uint8_t> out{'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put = [&out](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                           std::uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        put(value, 4);
    };
    constexpr std::uint16_t kShort = 3;
    constexpr std::uint16_t kLong = 4;
    put(tagCount, 2);
    entry(256, kLong, 1, width);
    entry(257, kLong, 1, height);
    entry(258, kShort, samples, bitsAt);
    entry(259, kShort, 1, 1);  // no compression
    entry(262, kShort, 1, 2);  // RGB
    entry(277, kShort, 1, samples);
    if (tileWidth != 0) {
        entry(322, kLong, 1, tileWidth);
        entry(323, kLong, 1, pieceRows);
        entry(324, kLong, pieces, offsetsAt);
        entry(325, kLong, pieces, countsAt);
    } else {
        entry(273, kLong, pieces, offsetsAt);
        entry(278, kLong, 1, pieceRows);
        entry(279, kLong, pieces, countsAt);
    }
    entry(338, kShort, alpha ? 1 : 0, 2);  // unassociated opacity
    put(0, 4);
    for (std::uint32_t i = 0; i < 4; ++i) put(8, 2);
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t p = 0; p < pieces; ++p) {
        const std::uint32_t rows =
            tileWidth != 0 ? pieceRows : std::min(pieceRows, height - p * pieceRows);
        sizes.push_back(pieceWidth * rows * samples);
        put(dataAt, 4);
        dataAt += sizes.back();
    }
    for (const std::uint32_t size : sizes) put(size, 4);
    const RowsFromTop rows = writableRowsFromTop(picture);
    for (std::uint32_t p = 0; p < pieces; ++p) {
        const std::uint32_t top = p / across * pieceRows;
        const std::uint32_t left = p % across * pieceWidth;
        for (std::uint32_t y = top; y < top + sizes[p] / (pieceWidth * samples); ++y) {
            for (std::uint32_t x = left; x < left + pieceWidth; ++x) {
                if (y >= height || x >= width) {
                    out.insert(out.end(), samples, 0);
                    continue;
                }
                const std::uint8_t* bgra = rows.row(y) + std::size_t{x} * samples;
                out.insert(out.end(), {bgra[2], bgra[1], bgra[0]});
                if (alpha) out.push_back(bgra[3]);
            }
        }
    }
    return out;
}

// What a conversion left: the bytes saved, or the message it failed with.
struct Outcome {
    std::vector<std::uint8_t> bytes;
    std::string failure;
    bool operator==(const Outcome&) const = default;
};

class StreamedConversion : public ::testing::Test {
  protected:
    StreamedConversion() {
        FilterSettings settings;
        settings.rr = 255;
        settings.gg = 40;
        settings.bb = 0;
        tables = multiplyTables(settings);
    }

    std::uint64_t convert(const std::string& input, PictureFormat format, const std::string& output,
                          const cli::ConversionPaths& paths, const ReadLimits& limits = {}) const {
        return cli::convertFileToFile(
            input, limits,
            [this](Picture& picture, std::size_t first, std::size_t count) {
                convertStoredRows(picture, tables, first, count);
            },
            [format](const PictureFile&) {
                EncodeSettings settings;
                settings.format = format;
                return settings;
            },
            output, nullptr, paths);
    }

    Outcome outcome(const std::string& input, PictureFormat format,
                    const cli::ConversionPaths& paths, const ReadLimits& limits = {}) const {
        const std::string output = folder.file("out");
        std::filesystem::remove(output);
        Outcome result;
        try {
            const std::uint64_t saved = convert(input, format, output, paths, limits);
            result.bytes = readBytes(output);
            EXPECT_EQ(saved, result.bytes.size()) << input;
        } catch (const PictureFileError& error) {
            result.failure = error.what();
            EXPECT_FALSE(std::filesystem::exists(output)) << input;
        }
        return result;
    }

    ScratchFolder folder;
    ChannelTables tables;
};

TEST_F(StreamedConversion, SavesTheBytesOfTheWholePicturePath) {
    std::vector<std::string> inputs;
    for (const char* folder : {"/formats", "/bmpsuite"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 RECOLOR_TEST_DATA_DIR + std::string(folder))) {
            if (entry.is_regular_file() && entry.path().extension() != ".xmp" &&
                entry.path().extension() != ".md") {
                inputs.push_back(entry.path().string());
            }
        }
    }
    // Tall enough that the rows go round the ring many times, with and without opacity, and
    // with opacity that turns up only in the last row, once every other row has been written.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } tall[] = {
        {"rgb.png", encoded(noise(97, 701, false), PictureFormat::Png)},
        {"translucent.png", encoded(noise(97, 701, true), PictureFormat::Png)},
        {"opaque.png", encoded(noise(97, 701, true, 701), PictureFormat::Png, true)},
        {"last row.png", encoded(noise(97, 701, true, 700), PictureFormat::Png)},
        {"photo.jpg", encoded(noise(97, 701, false), PictureFormat::Jpeg)},
        // Bottom-up rows come from the file's end, top-down ones in order, and a fourth byte
        // is no opacity.
        {"bottom up.bmp", encoded(noise(97, 701, false), PictureFormat::Bmp)},
        {"top down.bmp", encoded(topDown(noise(97, 701, false)), PictureFormat::Bmp)},
        {"32 bits.bmp", encoded(noise(97, 701, true), PictureFormat::Bmp)},
        // Rows long enough to be written one at a time.
        {"wide.png", encoded(noise(6001, 9, false), PictureFormat::Png)},
        // Large enough to be read by offset from the file, a band in one call.
        {"wide.bmp", encoded(noise(6001, 23, false), PictureFormat::Bmp)},
        // Strips of more rows than a band, the last one shorter, and one strip of all the
        // rows; tiles cut at the right and at the bottom, their rows in several bands.
        {"strips.tif", tiffOf(noise(97, 701, false), 100)},
        {"one strip.tif", tiffOf(noise(97, 701, true, 701), 701)},
        {"tiles.tif", tiffOf(noise(97, 701, true), 48, 32)},
        {"last row tiles.tif", tiffOf(noise(97, 701, true, 700), 16, 16)},
    };
    for (const auto& file : tall) {
        inputs.push_back(folder.file(file.name));
        writeBytes(inputs.back(), file.bytes);
    }
    // The bytes that pad a BMP file's rows are written back as they came.
    {
        std::vector<std::uint8_t> padded = readBytes(folder.file("bottom up.bmp"));
        constexpr std::size_t kRowsStart = 54;
        constexpr std::size_t kRowBytes = 292;  // 97 pixels of 3 bytes, and one
        for (std::size_t at = kRowsStart + kRowBytes - 1; at < padded.size(); at += kRowBytes) {
            padded[at] = 0xAB;
        }
        inputs.push_back(folder.file("padded.bmp"));
        writeBytes(inputs.back(), padded);
    }
    // A BMP file that ends in its rows has the rest of them zero, the top ones when they are
    // stored bottom-up; one that claims 30000 x 30000 pixels in its header alone is refused as
    // too large to hold, not written out from nothing.
    for (const char* name : {"bottom up.bmp", "top down.bmp"}) {
        std::vector<std::uint8_t> bytes = readBytes(folder.file(name));
        bytes.resize(bytes.size() / 2 + 1);
        inputs.push_back(folder.file(std::string("cut ") + name));
        writeBytes(inputs.back(), bytes);
    }
    {
        std::vector<std::uint8_t> claim = readBytes(folder.file("bottom up.bmp"));
        claim.resize(54);
        for (const std::size_t field : {18, 22}) {  // the width and the height
            for (std::size_t i = 0; i < 4; ++i) claim[field + i] = (30000U >> (8 * i)) & 0xFF;
        }
        inputs.push_back(folder.file("huge claim.bmp"));
        writeBytes(inputs.back(), claim);
    }
    ASSERT_GT(inputs.size(), 150U);
    for (const std::string& input : inputs) {
        for (const PictureFormat format :
             {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Bmp}) {
            const Outcome whole = outcome(input, format, kWholePicture);
            // The files made here are all readable, but for the ones cut or claiming too much.
            if (input.starts_with(folder.path().string()) &&
                input.find("claim") == std::string::npos &&
                input.find("cut") == std::string::npos) {
                EXPECT_EQ(whole.failure, "") << input;
            }
            // Bands of the rows' own size, of one row, and of a count that divides no height.
            for (const cli::ConversionPaths& paths :
                 {streamed(0), streamed(1), streamed(5), streamedOnceFound(5)}) {
                const Outcome band = outcome(input, format, paths);
                if (whole.failure.empty()) {
                    EXPECT_EQ(band, whole) << input << " in bands of " << paths.bandRows;
                } else {
                    EXPECT_FALSE(band.failure.empty()) << input;
                }
            }
        }
    }
}

TEST_F(StreamedConversion, AFileCutInItsRowsSavesNothingAndSaysSo) {
    const std::vector<std::uint8_t> png = encoded(noise(97, 701, false), PictureFormat::Png);
    const std::vector<std::uint8_t> translucent = encoded(noise(97, 701, true), PictureFormat::Png);
    const std::vector<std::uint8_t> jpeg = encoded(noise(97, 701, false), PictureFormat::Jpeg);
    const std::vector<std::uint8_t> tiff = tiffOf(noise(97, 701, false), 100);
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& file;
        std::size_t kept;
    } cuts[] = {
        {"PNG in the rows", png, png.size() / 2},
        {"PNG in its last chunk", png, png.size() - 6},
        // Read again with its opacity once that turns up, and found cut then.
        {"PNG with opacity", translucent, translucent.size() * 3 / 4},
        {"JPEG", jpeg, jpeg.size() / 2},
        {"TIFF", tiff, tiff.size() / 2},
    };
    for (const auto& cut : cuts) {
        const std::string input = folder.file("cut");
        const std::string output = folder.file("out");
        writeBytes(input,
                   {cut.file.begin(), cut.file.begin() + static_cast<std::ptrdiff_t>(cut.kept)});
        writeBytes(output, {'o', 'l', 'd'});
        try {
            convert(input, PictureFormat::Png, output, streamed(5));
            ADD_FAILURE() << cut.name;
        } catch (const PictureFileError& error) {
            EXPECT_STREQ(error.what(), kReadErrorMessage) << cut.name;
        }
        EXPECT_EQ(readBytes(output), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << cut.name;
        EXPECT_EQ(testing::namesIn(folder.path()).size(), 2U) << cut.name;
    }
}

TEST_F(StreamedConversion, APictureTheOutputCannotHoldIsRefusedFromItsHeader) {
    const std::string input = folder.file("wide.png");
    writeBytes(input, encoded(noise(kLargestJpegSide + 1, 2, false), PictureFormat::Png));
    ReadLimits limits;
    limits.fitOutput = true;
    limits.writtenAs = PictureFormat::Jpeg;
    const Outcome whole = outcome(input, PictureFormat::Jpeg, kWholePicture, limits);
    EXPECT_NE(whole.failure.find("65500"), std::string::npos) << whole.failure;
    EXPECT_EQ(outcome(input, PictureFormat::Jpeg, streamed(0), limits), whole);
}

// Writes fail once a few have been made: a disk that fills up while the rows are written by
// offset, or while a bottom-up BMP file's rows are read from its end.
std::atomic<int> writesLeft{0};
file_calls::Fault diskFillsUp(file_calls::Call call) {
    if (call == file_calls::Call::Write && --writesLeft < 0) return {ENOSPC};
    return {};
}

TEST_F(StreamedConversion, ADiskThatFillsUpMidWayLeavesTheEarlierOutput) {
    const std::string input = folder.file("in.png");
    // A few megabytes of BMP rows, written a megabyte at a time.
    writeBytes(input, encoded(noise(1024, 2000, false), PictureFormat::Png));
    const std::string output = folder.file("out.bmp");
    for (const int writes : {0, 1, 3}) {
        writeBytes(output, {'o', 'l', 'd'});
        writesLeft = writes;
        file_calls::setFaultHook(diskFillsUp);
        try {
            convert(input, PictureFormat::Bmp, output, streamed(0));
            ADD_FAILURE() << writes;
        } catch (const PictureFileError& error) {
            EXPECT_STREQ(error.what(), kWriteErrorMessage) << writes;
        }
        file_calls::setFaultHook(nullptr);
        EXPECT_EQ(readBytes(output), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << writes;
        EXPECT_EQ(testing::namesIn(folder.path()).size(), 2U) << writes;
    }
}

TEST_F(StreamedConversion, AWriteThatFailsStopsTheReadingAndReportsItself) {
    const std::string input = folder.file("in.png");
    writeBytes(input, encoded(noise(97, 701, false), PictureFormat::Png));
    const std::string output = folder.file("missing/out.png");
    EXPECT_THROW(convert(input, PictureFormat::Png, output, streamed(5)), PictureFileError);
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace recolor
