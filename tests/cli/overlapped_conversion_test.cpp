// A large file is written on one thread while it is read on another. Whatever path a file
// takes (rows written as they arrive, PNG and JPEG either way, a picture with opacity that must be
// read whole first, chunks after the rows that add metadata, an output format that needs every row,
// a format read whole), the bytes saved are those of reading, converting and writing one after the
// other; a read that fails part-way, or a write that fails, saves nothing and reports itself.
#include "cli/overlapped_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "convert/channel_rules.h"
#include "convert/conversion_pass.h"
#include "convert/filter_settings.h"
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

// Noise, so that the PNG files stay over the size from which reading and writing overlap.
PictureFile noise(std::uint32_t width, std::uint32_t height, bool translucent) {
    PictureFile file;
    file.picture = decodeTarget(width, height, translucent);
    const RowsFromTop rows = writableRowsFromTop(file.picture);
    std::mt19937 random(width + height);
    const std::uint32_t rowBytes = width * (translucent ? 4 : 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < rowBytes; ++x) {
            rows.row(y)[x] = static_cast<std::uint8_t>(random());
        }
    }
    return file;
}

// With `keepOpacity`, the file holds opacity even where every pixel is opaque.
std::vector<std::uint8_t> pngOf(const PictureFile& file, bool keepOpacity = false) {
    Picture scratch;
    EncoderRows rows = encoderRows(file, scratch);
    rows.alpha = rows.alpha || keepOpacity;
    MemoryByteSink sink;
    encodePng(rows, file.metadata, {PictureFormat::Png}, sink);
    return sink.take();
}

std::vector<std::uint8_t> jpegOf(const PictureFile& file) {
    Picture scratch;
    MemoryByteSink sink;
    encodeJpeg(encoderRows(file, scratch), {}, {PictureFormat::Jpeg, 90}, sink);
    return sink.take();
}

std::uint32_t crcOf(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = 0xffffffffU;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

// The file with an XMP packet in an iTXt chunk after its rows, just before IEND.
std::vector<std::uint8_t> withXmpAfterRows(std::vector<std::uint8_t> png) {
    const std::string text = std::string("XML:com.adobe.xmp") + '\0' + '\0' + '\0' + '\0' + '\0' +
                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    std::vector<std::uint8_t> chunk(4);
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) chunk[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    chunk.insert(chunk.end(), {'i', 'T', 'X', 't'});
    chunk.insert(chunk.end(), text.begin(), text.end());
    const std::uint32_t crc = crcOf(chunk.data() + 4, chunk.size() - 4);
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<std::uint8_t>(crc >> (24 - 8 * i)));
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
}

class OverlappedConversion : public ::testing::Test {
  protected:
    OverlappedConversion() {
        FilterSettings settings;
        settings.rr = 255;
        settings.gg = 40;
        settings.bb = 0;
        tables = multiplyTables(settings);
    }

    RowHandoff::RowsArrived convert() const {
        return [this](Picture& picture, std::size_t first, std::size_t count) {
            convertStoredRows(picture, tables, first, count);
        };
    }

    // Reading, converting and writing one after the other, in memory.
    std::vector<std::uint8_t> oneAfterTheOther(const std::vector<std::uint8_t>& input,
                                               PictureFormat format) const {
        MemoryByteSource source(input);
        PictureFile file = readPicture(source, FormatSet::all());
        convertPicture(file.picture, tables);
        EncodeSettings settings;
        settings.format = format;
        MemoryByteSink sink;
        writePicture(file, settings, sink);
        return sink.take();
    }

    std::uint64_t convertFile(const std::string& input, PictureFormat format,
                              const std::string& output, const ReadLimits& limits = {},
                              std::string* warning = nullptr) const {
        return cli::convertFileToFile(
            input, limits, convert(),
            [format](const PictureFile&) {
                EncodeSettings settings;
                settings.format = format;
                return settings;
            },
            output, warning);
    }

    ScratchFolder folder;
    ChannelTables tables;
};

TEST_F(OverlappedConversion, SavesTheBytesOfReadingConvertingAndWritingInTurn) {
    const std::vector<std::uint8_t> rgb = pngOf(noise(700, 520, false));
    // Opaque, which only the last row can tell: the output then holds no opacity.
    PictureFile opaque = noise(800, 600, true);
    const RowsFromTop opaqueRows = writableRowsFromTop(opaque.picture);
    for (std::uint32_t y = 0; y < 600; ++y) {
        for (std::uint32_t x = 0; x < 800; ++x) opaqueRows.row(y)[4 * x + 3] = 255;
    }
    const std::vector<std::uint8_t> jpeg = jpegOf(noise(1200, 1000, false));
    MemoryByteSink bmp;
    writeBmp(noise(700, 520, false), bmp);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> input;
        PictureFormat output;
    };
    const Case cases[] = {
        {"rows as they arrive", rgb, PictureFormat::Png},
        {"opacity", pngOf(opaque, true), PictureFormat::Png},
        {"metadata after the rows", withXmpAfterRows(rgb), PictureFormat::Png},
        {"PNG to JPEG", rgb, PictureFormat::Jpeg},
        {"JPEG to PNG", jpeg, PictureFormat::Png},
        {"JPEG to JPEG", jpeg, PictureFormat::Jpeg},
        // Written by offset from the file's end as the rows arrive.
        {"PNG to BMP", rgb, PictureFormat::Bmp},
        {"opacity to BMP", pngOf(opaque, true), PictureFormat::Bmp},
        {"an encoder that needs every row", rgb, PictureFormat::Webp},
        {"a reader that reads whole", bmp.take(), PictureFormat::Png},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.input.size(), std::size_t{1} << 20) << c.name;
        const std::string input = folder.file("in");
        const std::string output = folder.file("out");
        writeBytes(input, c.input);
        const std::uint64_t saved = convertFile(input, c.output, output);
        const std::vector<std::uint8_t> expected = oneAfterTheOther(c.input, c.output);
        EXPECT_EQ(readBytes(output), expected) << c.name;
        EXPECT_EQ(saved, expected.size()) << c.name;
    }
}

// libjpeg's warning is known only once the last rows are read, after the writing has begun.
TEST_F(OverlappedConversion, AJpegReadWholeWithAWarningIsSavedAndTheWarningComesBack) {
    std::vector<std::uint8_t> jpeg = jpegOf(noise(1200, 1000, false));
    jpeg.resize(jpeg.size() - 2);  // without its end marker
    const std::string input = folder.file("in.jpg");
    writeBytes(input, jpeg);
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Webp}) {
        const std::string output = folder.file("out");
        std::string warning;
        convertFile(input, format, output, {}, &warning);
        EXPECT_EQ(readBytes(output), oneAfterTheOther(jpeg, format));
        EXPECT_EQ(warning, std::string(kJpegWarningPrefix) + "Premature end of JPEG file");
    }
}

TEST_F(OverlappedConversion, AReadFailingPartWaySavesNothingAndReportsTheRead) {
    const std::vector<std::uint8_t> png = pngOf(noise(700, 520, false));
    const std::vector<std::uint8_t> jpeg = jpegOf(noise(1200, 1000, false));
    struct Cut {
        const char* name;
        const std::vector<std::uint8_t>& file;
        std::size_t kept;
    };
    // Cut in the rows, and cut once every row has been passed on: libjpeg decodes a cut file
    // to the end, and libpng reads the last chunk after the rows.
    const Cut cuts[] = {{"PNG in the rows", png, png.size() / 2},
                        {"PNG in the last chunk", png, png.size() - 6},
                        {"JPEG", jpeg, jpeg.size() / 2}};
    for (const Cut& cut : cuts) {
        const std::string input = folder.file("cut");
        const std::string output = folder.file("out.png");
        writeBytes(input,
                   {cut.file.begin(), cut.file.begin() + static_cast<std::ptrdiff_t>(cut.kept)});
        writeBytes(output, {'o', 'l', 'd'});
        try {
            convertFile(input, PictureFormat::Png, output);
            ADD_FAILURE() << cut.name;
        } catch (const PictureFileError& error) {
            EXPECT_STREQ(error.what(), kReadErrorMessage) << cut.name;
        }
        EXPECT_EQ(readBytes(output), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << cut.name;
        EXPECT_EQ(testing::namesIn(folder.path()).size(), 2U) << cut.name;
    }
}

TEST_F(OverlappedConversion, AWriteThatFailsStopsTheReadingAndReportsItself) {
    const std::string input = folder.file("in.png");
    writeBytes(input, pngOf(noise(700, 520, false)));
    const std::string output = folder.file("missing/out.png");
    EXPECT_THROW(convertFile(input, PictureFormat::Png, output), PictureFileError);
    EXPECT_FALSE(std::filesystem::exists(output));
}

// The header's refusal reaches the user from the reading thread as it does without one.
TEST_F(OverlappedConversion, APictureBeyondTheLimitsIsRefusedFromItsHeader) {
    const std::string input = folder.file("in.png");
    writeBytes(input, pngOf(noise(700, 520, false)));
    const std::string output = folder.file("out.png");
    ReadLimits limits;
    limits.mostPixels = 1000;
    try {
        convertFile(input, PictureFormat::Png, output, limits);
        ADD_FAILURE();
    } catch (const PictureFileError& error) {
        EXPECT_EQ(error.what(), kTooManyPixelsPrefix + std::string("1000") + kTooManyPixelsSuffix);
    }
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace recolor
