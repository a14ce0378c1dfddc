// Every input kind through every output format, after each choice of conversions: what is
// read back must be what the conversion made of the decoded input, exactly where the output
// is lossless and within a quality bound where it is not, with transparency and metadata
// carried where the output holds them.
#include "formats/format_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "convert/channel_rules.h"
#include "convert/conversion_pass.h"
#include "convert/filter_settings.h"
#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/exif.h"
#include "formats/metadata.h"
#include "picture/errors.h"
#include "tests/formats/bmp/bmp_fixture_support.h"
#include "tests/formats/format_fixture_support.h"

namespace recolor {
namespace {

using testing::alphaOf;
using testing::colourBytesOf;
using testing::fixture;

struct InputCase {
    const char* name;
    bool translucent;  // has pixels that are not fully opaque
};

struct OutputCase {
    const char* name;
    EncodeSettings settings;
    bool lossless;
};

// The *_icc_exif_xmp files carry all three blocks, and the CMYK file with a profile the sRGB
// one it is converted into: written to every format that holds them, they must read back.
constexpr InputCase kInputs[] = {
    {"png_rgb.png", false},       {"png_rgba.png", true},
    {"png_grey.png", false},      {"png_grey_alpha.png", true},
    {"png_palette.png", false},   {"png_palette_trns.png", true},
    {"png_rgb16.png", false},     {"png_icc_exif_xmp.png", false},
    {"jpeg_baseline.jpg", false}, {"jpeg_progressive.jpg", false},
    {"jpeg_icc_exif.jpg", false}, {"jpeg_icc_exif_xmp.jpg", false},
    {"jpeg_cmyk.jpg", false},     {"jpeg_cmyk_profile.jpg", false},
    {"webp_lossy.webp", false},   {"webp_lossless.webp", false},
    {"webp_alpha.webp", true},    {"webp_icc_exif_xmp.webp", false},
    {"tiff_lzw.tif", false},      {"tiff_rgba.tif", true},
    {"tiff_jpeg.tif", false},     {"tiff_grey16.tif", false},
    {"avif_420.avif", false},     {"avif_10bit.avif", false},
    {"avif_alpha.avif", true},    {"heic_8bit.heic", false},
    {"heic_10bit.heic", false},   {"heic_alpha.heic", true},
    {"tiff_exif.tif", false},     {"avif_irot1_imir0.avif", false},
};

const OutputCase kOutputs[] = {
    {"bmp", {PictureFormat::Bmp}, true},
    {"png", {PictureFormat::Png}, true},
    {"jpeg", {PictureFormat::Jpeg, 90}, false},
    {"webp_lossy", {PictureFormat::Webp, 90}, false},
    {"webp_lossless", {PictureFormat::Webp, 90, true}, true},
    {"tiff", {PictureFormat::Tiff}, true},
    {"avif_lossy", {PictureFormat::Avif, 90}, false},
    {"avif_lossless", {PictureFormat::Avif, 90, true}, true},
};

// Quality 90 keeps these small pictures above 30 dB, the posterised palette ones included; a
// channel mix-up or a shifted row falls far below.
constexpr double kLeastPsnr = 28.0;

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double difference = double(a[i]) - double(b[i]);
        squares += difference * difference;
    }
    if (squares == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

PictureFile converted(PictureFile file, const std::string& steps) {
    const FilterSettings settings{200, 150, 100, 0, 255, 255, 50};
    for (const char step : steps) {
        convertPicture(file.picture,
                       step == '1' ? multiplyTables(settings) : additiveTables(settings));
    }
    return file;
}

// What a format keeps of the metadata: TIFF the EXIF fields it holds as tags, BMP nothing. No
// input here has camera settings, of which TIFF keeps only those libtiff knows.
PictureMetadata keptBy(PictureFormat format, PictureMetadata metadata) {
    if (format == PictureFormat::Bmp) return {};
    if (format == PictureFormat::Tiff) metadata.exif = exifBlockOf(readExifFields(metadata.exif));
    return metadata;
}

PictureFile writtenAndRead(const PictureFile& file, const EncodeSettings& settings) {
    MemoryByteSink sink;
    writePicture(file, settings, sink);
    MemoryByteSource source(sink.bytes());
    return readPicture(source, FormatSet::all());
}

void PrintTo(const InputCase& input, std::ostream* out) { *out << input.name; }
void PrintTo(const OutputCase& output, std::ostream* out) { *out << output.name; }

class FormatTable : public ::testing::TestWithParam<std::tuple<InputCase, OutputCase>> {};

TEST_P(FormatTable, ReadsBackWhatTheConversionMade) {
    const auto& [input, output] = GetParam();
    const PictureFile decoded = fixture(input.name);
    ASSERT_EQ(decoded.picture.bitsPerPixel(), input.translucent ? 32 : 24);
    const bool keepsAlpha = input.translucent && output.settings.format != PictureFormat::Jpeg;

    for (const std::string steps : {"", "1", "2", "12"}) {
        SCOPED_TRACE("steps \"" + steps + "\"");
        PictureFile expected = converted(decoded, steps);
        // An AVIF file stores an EXIF orientation as its own rotation too, which comes back
        // applied (see the decoding tests); here the pictures travel upright.
        if (output.settings.format == PictureFormat::Avif) markUpright(expected.metadata.exif);
        const PictureFile again = writtenAndRead(expected, output.settings);
        ASSERT_EQ(again.picture.width(), expected.picture.width());
        ASSERT_EQ(again.picture.height(), expected.picture.height());

        const auto want = colourBytesOf(expected.picture);
        const auto got = colourBytesOf(again.picture);
        if (output.lossless) {
            EXPECT_EQ(got, want);
        } else {
            EXPECT_GE(psnr(got, want), kLeastPsnr);
        }
        EXPECT_EQ(again.picture.bitsPerPixel(), keepsAlpha ? 32 : 24);
        if (keepsAlpha) {
            EXPECT_EQ(alphaOf(again.picture), alphaOf(expected.picture));
        }
        EXPECT_EQ(again.metadata, keptBy(output.settings.format, expected.metadata));
    }
}

std::string caseName(const ::testing::TestParamInfo<FormatTable::ParamType>& info) {
    std::string name =
        std::string(std::get<0>(info.param).name) + "_to_" + std::get<1>(info.param).name;
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllPairs, FormatTable,
                         ::testing::Combine(::testing::ValuesIn(kInputs),
                                            ::testing::ValuesIn(kOutputs)),
                         caseName);

}  // namespace
}  // namespace recolor

namespace recolor {
namespace {

// BMP pictures of every depth are written in the other formats by their colours; a 32-bit
// BMP's fourth byte is not opacity, so nothing comes out transparent.
TEST(FormatTableFromBmp, EveryDepthIsWrittenByItsColoursAndOpaque) {
    const std::vector<TableEntry> grey = {{0, 0, 0, 0}, {90, 90, 90, 0}, {255, 255, 255, 0}};
    for (const int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        PictureFile file;
        file.picture = Picture::create(7, 5, PixelFormat{bits, {}}, RowOrder::BottomUp,
                                       bits <= 8 ? grey : std::vector<TableEntry>{});
        for (std::int32_t y = 0; y < 5; ++y) {
            for (std::int32_t x = 0; x < 7; ++x) {
                file.picture.setPixel(x, y,
                                      packColour({std::uint8_t(40 * x), 90, std::uint8_t(50 * y)}));
            }
        }
        for (const PictureFormat format :
             {PictureFormat::Png, PictureFormat::Webp, PictureFormat::Tiff, PictureFormat::Avif}) {
            const PictureFile again = writtenAndRead(file, {format, 90, true});
            EXPECT_EQ(colourBytesOf(again.picture), colourBytesOf(file.picture));
            EXPECT_EQ(again.picture.bitsPerPixel(), 24);
        }
    }
}

TEST(FormatTable, EachRowIsFoundByItsNameExtensionAndSignature) {
    for (const FormatRow& row : formatTable()) {
        EXPECT_EQ(formatNamed(row.name), row.format) << row.name;
        EXPECT_EQ(formatOfExtension("a/b" + std::string(row.extension)), row.format) << row.name;
        EXPECT_EQ(withExtensionOf("photo.x", row.format), "photo" + std::string(row.extension));
        EXPECT_EQ(&formatRow(row.format), &row) << row.name;
        if (row.write == nullptr) continue;
        // What the row writes, its own reader recognises.
        MemoryByteSink sink;
        row.write({Picture::create(2, 2, {24, {}})}, {row.format}, sink);
        const std::span<const std::uint8_t> head(sink.bytes());
        EXPECT_EQ(formatOfSignature(head.first(std::min(head.size(), kSignatureBytes))), row.format)
            << row.name;
    }
    EXPECT_EQ(formatOfExtension("a.JPEG"), PictureFormat::Jpeg);
    EXPECT_EQ(formatOfExtension("a.TIFF"), PictureFormat::Tiff);
    EXPECT_EQ(formatOfExtension("a.HEIF"), PictureFormat::Heic);
    EXPECT_EQ(formatOfExtension(".png"), std::nullopt) << "a hidden file has no extension";
    EXPECT_EQ(formatNamed("gif"), std::nullopt);
}

// One APP1 segment holds an XMP packet of at most 65504 bytes after its namespace; JPEG has
// no standard way to continue a larger one without rewriting it, so that one is left out.
TEST(FormatTableMetadata, AnXmpPacketBeyondOneJpegSegmentIsLeftOutOfJpegOnly) {
    for (const std::size_t size : {65504u, 65505u}) {
        PictureFile file = fixture("png_rgb.png");
        file.metadata.xmp.assign(size, 'x');
        for (const PictureFormat format :
             {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Webp}) {
            const bool kept = format != PictureFormat::Jpeg || size == 65504;
            EXPECT_EQ(writtenAndRead(file, {format}).metadata.xmp.size(), kept ? size : 0)
                << formatRow(format).name << " " << size;
        }
    }
}

// JPEG holds at most 65500 pixels a side, WebP 16383, AVIF 65536. The picture is an RLE8 file that
// ends at once, so that it costs a few bytes.
TEST(FormatTableFromBmp, APictureTooLargeForTheOutputIsTheEncodersWriteError) {
    const struct {
        PictureFormat format;
        std::int32_t height;
    } cases[] = {
        {PictureFormat::Jpeg, 65501}, {PictureFormat::Webp, 16384}, {PictureFormat::Avif, 65537}};
    for (const auto& c : cases) {
        const PictureFile file = testing::readBytes(testing::BmpFixture{
            .width = 1,
            .height = c.height,
            .bitCount = 8,
            .compression = 1,
            .sizeImage = 2,
            .clrUsed = 2,
            .table = testing::rampTable(2),
            .pixels = {0, 1}}.bytes());
        ASSERT_EQ(file.picture.height(), c.height);
        MemoryByteSink sink;
        try {
            writePicture(file, {c.format}, sink);
            ADD_FAILURE() << formatRow(c.format).name << " took it";
        } catch (const PictureFileError& error) {
            EXPECT_STREQ(error.what(), kWriteErrorMessage) << formatRow(c.format).name;
        }
    }
}

}  // namespace
}  // namespace recolor

namespace recolor {
namespace {

// A picture that could hold opacity but is opaque everywhere is written without it, and the
// profile and XMP packet come back as they went.
TEST(FormatTableToTiff, AnOpaquePictureHasNoOpacityAndTheMetadataComesBack) {
    PictureFile file = fixture("tiff_icc_xmp.tif");
    ASSERT_FALSE(file.metadata.xmp.empty());
    Picture opaque = Picture::create(5, 3, PixelFormat{32, {}, true});
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) {
            opaque.setPixel(x, y, packColour({std::uint8_t(50 * x), 7, std::uint8_t(90 * y)}));
        }
    }
    const std::span<std::uint8_t> bytes = opaque.writablePixelBytes();
    for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0xFF;
    file.picture = opaque;
    const std::vector<std::uint8_t> opacity = alphaOf(opaque);
    ASSERT_EQ(std::count(opacity.begin(), opacity.end(), 0xFF), 15);
    const PictureFile again = writtenAndRead(file, {PictureFormat::Tiff});
    EXPECT_EQ(again.picture.bitsPerPixel(), 24);
    EXPECT_EQ(colourBytesOf(again.picture), colourBytesOf(opaque));
    EXPECT_EQ(again.metadata, file.metadata);
    EXPECT_EQ(again.format, PictureFormat::Tiff);
}

// AVIF and HEIC are both HEIF files: the brands tell them apart, a plain HEIF file that lists
// AVIF among its compatible brands included; any other plain one is left to libheif.
TEST(FormatTable, AvifAndHeicAreToldApartByTheirBrands) {
    const auto head = [](std::string_view brands) {
        std::vector<std::uint8_t> bytes = {0,   0,   0,   std::uint8_t(8 + brands.size()),
                                           'f', 't', 'y', 'p'};
        bytes.insert(bytes.end(), brands.begin(), brands.end());
        return bytes;
    };
    const struct {
        std::string_view brands;  // major, minor version, compatible
        std::optional<PictureFormat> format;
    } cases[] = {
        {std::string_view("avif\0\0\0\0avifmif1miaf", 20), PictureFormat::Avif},
        {std::string_view("avis\0\0\0\0avismsf1", 16), PictureFormat::Avif},
        {std::string_view("mif1\0\0\0\0mif1miafavif", 20), PictureFormat::Avif},
        {std::string_view("heic\0\0\0\0mif1heic", 16), PictureFormat::Heic},
        {std::string_view("heix\0\0\0\0mif1heix", 16), PictureFormat::Heic},
        {std::string_view("mif1\0\0\0\0mif1heic", 16), PictureFormat::Heic},
        {std::string_view("msf1\0\0\0\0msf1", 12), PictureFormat::Heic},
        {std::string_view("isom\0\0\0\0isomavc1", 16), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatOfSignature(head(c.brands)), c.format) << c.brands.substr(0, 4);
    }
    // A compatible brand beyond the box is not the file's.
    std::vector<std::uint8_t> cut = head(std::string_view("mif1\0\0\0\0mif1avif", 16));
    cut[3] = 20;
    EXPECT_EQ(formatOfSignature(cut), PictureFormat::Heic);
}

}  // namespace
}  // namespace recolor
