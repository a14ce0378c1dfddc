// Decoding through the libraries: the same pixels as an independent decoder gives, the
// promised reduction of 16-bit channels, the metadata, and clean refusals of broken files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "picture/errors.h"
#include "tests/formats/bmp/bmp_fixture_support.h"
#include "tests/formats/format_fixture_support.h"

namespace recolor {
namespace {

using testing::alphaOf;
using testing::colourBytesOf;
using testing::fixture;
using testing::fixtureBytes;

const char* const kFixtures[] = {
    "png_rgb.png",         "png_rgba.png",      "png_grey.png",
    "png_grey_alpha.png",  "png_palette.png",   "png_palette_trns.png",
    "png_rgb16.png",       "jpeg_baseline.jpg", "jpeg_progressive.jpg",
    "jpeg_icc_exif.jpg",   "jpeg_cmyk.jpg",     "webp_lossy.webp",
    "webp_lossless.webp",  "webp_alpha.webp",   "tiff_rgb.tif",
    "tiff_lzw.tif",        "tiff_deflate.tif",  "tiff_packbits.tif",
    "tiff_jpeg.tif",       "tiff_rgba.tif",     "tiff_rgba_associated.tif",
    "tiff_planes.tif",     "tiff_tiled.tif",    "tiff_grey.tif",
    "tiff_grey_alpha.tif", "tiff_grey16.tif",   "tiff_rgb16.tif",
    "tiff_palette.tif",    "tiff_bilevel.tif",  "tiff_cmyk.tif",
    "tiff_icc_xmp.tif",    "tiff_preview.tif",
};

std::string messageOfReading(const std::vector<std::uint8_t>& bytes,
                             const FormatSet& accepted = FormatSet::all(),
                             const ReadLimits& limits = {}) {
    MemoryByteSource source(bytes);
    try {
        readPicture(source, accepted, limits);
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "";
}

// The fixture's pixels as ImageMagick decodes them: RGBA from the top row down.
std::vector<std::uint8_t> referenceOf(const std::string& name) {
    return fixtureBytes("decoded/" + name.substr(0, name.find('.')) + ".rgba");
}

int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

TEST(Decoding, GivesThePixelsAndOpacityAnIndependentDecoderGives) {
    for (const std::string name : kFixtures) {
        // That decoder drops the low byte of 16-bit channels; see the next test.
        if (name == "png_rgb16.png") continue;
        SCOPED_TRACE(name);
        const PictureFile file = fixture(name);
        const std::vector<std::uint8_t> reference = referenceOf(name);
        ASSERT_EQ(reference.size(),
                  4u * std::size_t(file.picture.width()) * std::size_t(file.picture.height()));
        std::vector<std::uint8_t> colours, opacity;
        for (std::size_t i = 0; i < reference.size(); i += 4) {
            colours.insert(colours.end(), &reference[i], &reference[i + 3]);
            opacity.push_back(reference[i + 3]);
        }
        if (name == "tiff_rgba_associated.tif") {
            // Colours stored premultiplied by opacity: that decoder divides them out by other
            // rounding than ours, round(colour * 255 / opacity).
            EXPECT_LE(largestDifference(colourBytesOf(file.picture), colours), 1);
        } else {
            EXPECT_EQ(colourBytesOf(file.picture), colours);
        }
        if (file.picture.format().alpha) {
            EXPECT_EQ(alphaOf(file.picture), opacity);
        } else {
            EXPECT_THAT(opacity, ::testing::Each(0xFF));
        }
    }
}

TEST(Decoding, Reduces16BitChannelsToTheNearest8BitValue) {
    // The file's every pixel is 0x00FF, 0x01FF, 0x10FF: dropping the low byte would give
    // 0, 1, 16.
    for (const char* name : {"png_rgb16.png", "tiff_rgb16.tif"}) {
        const PictureFile file = fixture(name);
        EXPECT_EQ(file.picture.pixel(0, 0), packColour({1, 2, 17})) << name;
        EXPECT_EQ(file.picture.pixel(3, 1), packColour({1, 2, 17})) << name;
    }
}

TEST(Decoding, TellsLosslessWebpAndKeepsTheProfileAndExifBlock) {
    EXPECT_TRUE(fixture("webp_lossless.webp").lossless);
    EXPECT_FALSE(fixture("webp_lossy.webp").lossless);

    const PictureFile photo = fixture("jpeg_icc_exif.jpg");
    EXPECT_EQ(photo.metadata.iccProfile.size(), 296u);
    const std::vector<std::uint8_t> orientationSix = {
        'I', 'I', '*', 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(photo.metadata.exif, orientationSix);
    EXPECT_EQ(fixture("jpeg_baseline.jpg").metadata, PictureMetadata{});

    const PictureFile tiff = fixture("tiff_icc_xmp.tif");
    EXPECT_EQ(tiff.metadata.iccProfile, photo.metadata.iccProfile);
    const std::string xmp(tiff.metadata.xmp.begin(), tiff.metadata.xmp.end());
    EXPECT_TRUE(xmp.starts_with("<x:xmpmeta") && xmp.ends_with("</x:xmpmeta>")) << xmp;
    EXPECT_TRUE(tiff.metadata.exif.empty());
    EXPECT_EQ(fixture("tiff_rgb.tif").metadata, PictureMetadata{});
    // A CMYK file's profile would not describe the RGB pixels made of it; this one has none.
    EXPECT_TRUE(fixture("tiff_cmyk.tif").metadata.iccProfile.empty());
}

TEST(Decoding, ACmykFilesProfileIsNotKeptForTheRgbPixelsMadeOfIt) {
    // A profile that says CMYK at its colour space field, in one APP2 segment right after the
    // start of the file.
    std::vector<std::uint8_t> profile(132, 0);
    profile[3] = 132;
    std::copy_n("CMYK", 4, profile.begin() + 16);
    std::copy_n("acsp", 4, profile.begin() + 36);
    std::vector<std::uint8_t> segment = {0xFF, 0xE2, 0, std::uint8_t(2 + 14 + profile.size())};
    const std::string_view mark("ICC_PROFILE\0\1\1", 14);
    segment.insert(segment.end(), mark.begin(), mark.end());
    segment.insert(segment.end(), profile.begin(), profile.end());
    std::vector<std::uint8_t> cmyk = fixtureBytes("jpeg_cmyk.jpg");
    cmyk.insert(cmyk.begin() + 2, segment.begin(), segment.end());

    MemoryByteSource source(cmyk);
    const PictureFile file = readPicture(source, FormatSet::all());
    EXPECT_EQ(file.picture.width(), fixture("jpeg_cmyk.jpg").picture.width());
    EXPECT_TRUE(file.metadata.iccProfile.empty());
    // The segment itself is sound: in an RGB file it is read back whole.
    std::vector<std::uint8_t> rgb = fixtureBytes("jpeg_baseline.jpg");
    rgb.insert(rgb.begin() + 2, segment.begin(), segment.end());
    MemoryByteSource rgbSource(rgb);
    EXPECT_EQ(readPicture(rgbSource, FormatSet::all()).metadata.iccProfile, profile);
}

TEST(Decoding, AFileCutShortAnywhereIsRefusedWithAMessage) {
    for (const std::string name : kFixtures) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> whole = fixtureBytes(name);
        for (std::size_t length = 1; length < whole.size(); ++length) {
            const std::string message =
                messageOfReading({whole.begin(), whole.begin() + std::ptrdiff_t(length)});
            // Every TIFF part is reached through offsets, so any cut is known as one.
            if (name.starts_with("tiff_") && length >= 8) {
                ASSERT_EQ(message, kReadErrorMessage) << "cut at " << length;
            }
            ASSERT_THAT(message, ::testing::AnyOf(kReadErrorMessage, kInvalidBitmapMessage))
                << "cut at " << length;
        }
    }
}

TEST(Decoding, UnknownBytesGetTheBmpReadersMessageAndAHugeClaimIsOutOfMemory) {
    // Bytes no format recognises go to the BMP reader, which says what the window says: too
    // short for a file header, or no bitmap.
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    EXPECT_EQ(messageOfReading(text), kReadErrorMessage);
    std::vector<std::uint8_t> longer(100, 'x');
    EXPECT_EQ(messageOfReading(longer), kInvalidBitmapMessage);
    // Bytes that only start like a signature go to no library.
    std::vector<std::uint8_t> riffWave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    riffWave.resize(64);
    EXPECT_EQ(messageOfReading(riffWave), kInvalidBitmapMessage);
    for (const char* name : {"huge_claim.png", "huge_claim.jpg", "tiff_huge_claim.tif"}) {
        EXPECT_EQ(messageOfReading(fixtureBytes(name)), kOutOfMemoryMessage) << name;
    }
}

TEST(Decoding, AFormatRecolorDoesNotReadIsNamedButTheWindowsReaderStillJudgesIt) {
    const auto bytes = [](std::string_view text) {
        std::vector<std::uint8_t> file(text.begin(), text.end());
        file.resize(64, 0);
        return file;
    };
    const struct {
        std::vector<std::uint8_t> head;
        const char* name;
    } cases[] = {
        {bytes("GIF89a"), "GIF"},
        {bytes("GIF87a"), "GIF"},
        {bytes("<svg xmlns="), "SVG"},
        {bytes("\xEF\xBB\xBF<?xml version"), "SVG"},
        {bytes("/* XPM */"), "XPM"},
        {bytes(std::string_view("\0\0\1\0\1\0", 6)), "ICO"},
        {bytes("8BPS"), "PSD"},
        {bytes("\xFF\x0A"), "JPEG XL"},
        {bytes(std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12)), "JPEG XL"},
        {bytes("\xFF\x4F\xFF\x51"), "JPEG 2000"},
        {bytes(std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)), "JPEG 2000"},
        {bytes(std::string_view("\0\0\0\x1C"
                                "ftypavif",
                                12)),
         "AVIF"},
        {bytes(std::string_view("\0\0\0\x18"
                                "ftypheic",
                                12)),
         "HEIC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOfReading(c.head), std::string(c.name) + kUnsupportedFormatSuffix)
            << c.name;
        // The window reads BMP only and says what it always said.
        EXPECT_EQ(messageOfReading(c.head, {PictureFormat::Bmp}), kInvalidBitmapMessage) << c.name;
    }
    // An icon file counts no images in it as none: not taken for one.
    EXPECT_EQ(messageOfReading(bytes(std::string_view("\0\0\1\0\0\0", 6))), kInvalidBitmapMessage);
}

TEST(Decoding, EveryReaderJudgesTheLimitsFromTheHeader) {
    // The fixtures are 32 x 24, the BMP one 2 x 2: one pixel fewer is refused, the exact
    // count read.
    const std::vector<std::uint8_t> bmp =
        testing::BmpFixture{.pixels = std::vector<std::uint8_t>(16)}.bytes();
    const struct {
        std::vector<std::uint8_t> bytes;
        std::uint64_t pixels;
    } cases[] = {{fixtureBytes("png_rgb.png"), 768},
                 {fixtureBytes("jpeg_baseline.jpg"), 768},
                 {fixtureBytes("webp_lossy.webp"), 768},
                 {fixtureBytes("tiff_tiled.tif"), 768},
                 {bmp, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(messageOfReading(c.bytes, FormatSet::all(), {.mostPixels = c.pixels - 1}),
                  kTooManyPixelsPrefix + std::to_string(c.pixels - 1) + kTooManyPixelsSuffix);
        EXPECT_EQ(messageOfReading(c.bytes, FormatSet::all(), {.mostPixels = c.pixels}), "");
    }
}

// A PNG's chunk checksum, so that libpng would take the inserted chunk as sound.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

TEST(Decoding, AnAnimatedPngIsRefusedRatherThanCutToItsFirstFrame) {
    // Two frames, played forever, announced right after the header as animated files do.
    std::vector<std::uint8_t> chunk = {0, 0, 0, 8, 'a', 'c', 'T', 'L', 0, 0, 0, 2, 0, 0, 0, 0};
    const std::uint32_t crc = crc32Of(std::span(chunk).subspan(4));
    for (const int shift : {24, 16, 8, 0}) chunk.push_back(std::uint8_t(crc >> shift));
    std::vector<std::uint8_t> animated = fixtureBytes("png_rgb.png");
    constexpr std::ptrdiff_t kAfterHeader = 8 + 25;
    animated.insert(animated.begin() + kAfterHeader, chunk.begin(), chunk.end());
    EXPECT_EQ(messageOfReading(animated), kSeveralPicturesMessage);
}

}  // namespace
}  // namespace recolor

namespace recolor {
namespace {

TEST(Decoding, ATiffOfSeveralPagesIsRefusedAndItsLimitsComeBeforeTheStoreLimit) {
    EXPECT_EQ(messageOfReading(fixtureBytes("tiff_two_pages.tif")), kSeveralPicturesMessage);
    // 200,000 pixels a side: the side limit of the output speaks before the store limit.
    EXPECT_EQ(messageOfReading(fixtureBytes("tiff_huge_claim.tif"), FormatSet::all(),
                               {.fitOutput = true, .writtenAs = PictureFormat::Jpeg}),
              std::string("JPEG") + kSideLimitInfix + "65500" + kSideLimitSuffix);
}

TEST(Decoding, LibtiffPrintsNothingOfWhatItRefuses) {
    // A directory without a single entry, one whose offset leads past the end, and a cut file.
    std::vector<std::uint8_t> empty = {'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> astray = {'M', 'M', 0, '*', 0x7F, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> cut = fixtureBytes("tiff_lzw.tif");
    cut.resize(cut.size() - 20);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(messageOfReading(empty), kInvalidBitmapMessage);
    EXPECT_EQ(messageOfReading(astray), kReadErrorMessage);
    EXPECT_EQ(messageOfReading(cut), kReadErrorMessage);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace recolor
