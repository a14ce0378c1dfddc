// Decoding through the libraries: the same pixels as an independent decoder gives, the
// promised reduction of 16-bit channels, the metadata, and clean refusals of broken files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/cmyk_profile.h"
#include "formats/exif.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "formats/metadata.h"
#include "tests/formats/bmp/bmp_fixture_support.h"
#include "tests/formats/format_fixture_support.h"

namespace recolor {
namespace {

using testing::alphaOf;
using testing::colourBytesOf;
using testing::fixture;
using testing::fixtureBytes;

const char* const kFixtures[] = {
    "png_rgb.png",
    "png_rgba.png",
    "png_grey.png",
    "png_grey_alpha.png",
    "png_palette.png",
    "png_palette_trns.png",
    "png_rgb16.png",
    "jpeg_baseline.jpg",
    "jpeg_progressive.jpg",
    "jpeg_icc_exif.jpg",
    "jpeg_cmyk.jpg",
    "webp_lossy.webp",
    "webp_lossless.webp",
    "webp_alpha.webp",
    "tiff_rgb.tif",
    "tiff_lzw.tif",
    "tiff_deflate.tif",
    "tiff_packbits.tif",
    "tiff_jpeg.tif",
    "tiff_rgba.tif",
    "tiff_rgba_associated.tif",
    "tiff_planes.tif",
    "tiff_tiled.tif",
    "tiff_grey.tif",
    "tiff_grey_alpha.tif",
    "tiff_grey16.tif",
    "tiff_rgb16.tif",
    "tiff_palette.tif",
    "tiff_bilevel.tif",
    "tiff_cmyk.tif",
    "tiff_icc_xmp.tif",
    // tiff2rgba's, libtiff's own RGBA reader: it takes the high byte of a 16-bit colour map
    // (where Pillow's v x 256 and others' v x 257 both give v), and converts old-style JPEG and
    // subsampled YCbCr, which ImageMagick reads by other rounding.
    "tiff_palette_pillow.tif",
    "tiff_ojpeg.tif",
    "tiff_ycbcr_lzw.tif",
    "png_icc_exif_xmp.png",
    "jpeg_icc_exif_xmp.jpg",
    "webp_icc_exif_xmp.webp",
    "avif_420.avif",
    "avif_10bit.avif",
    "avif_12bit.avif",
    "avif_alpha.avif",
    "avif_lossless.avif",
    "avif_metadata.avif",
    "avif_irot1_imir0.avif",
    "avif_irot3_imir1.avif",
    "avif_round10.avif",
    "avif_round12.avif",
    // avifdec's 16-bit output, its own conversion, which expands the limited range once (its
    // 8-bit PNG of grey is the luma as stored, not expanded, as heif-convert's is).
    "avif_grey8_limited.avif",
    "avif_exif_mark.avif",
    // heif-convert's, which cuts the picture to its clean aperture as libheif does: avifdec
    // leaves it whole.
    "avif_clap.avif",
    "avif_clap_fraction.avif",
    "heic_8bit.heic",
    "heic_alpha.heic",
    "heic_10bit.heic",
    "tiff_preview.tif",
    "tiff_exif.tif",
    "jpeg_camera_exif.jpg",
    "tiff_camera_exif.tif",
};
// Converted through its CMYK profile, which ImageMagick does with other arithmetic: compared
// within a bound rather than exactly. Each file read makes a colour transform of its own, a
// few milliseconds: the file is cut at every 17th length only.
constexpr const char* kCmykWithProfile = "jpeg_cmyk_profile.jpg";

// References of 10- and 12-bit files: their decoders widen to 16 bits, which ImageMagick then
// rounds to 8, so that a channel may differ by one from rounding the file's own value once.
bool roundedTwice(std::string_view name) {
    for (const std::string_view deep :
         {"avif_10bit.avif", "avif_12bit.avif", "avif_round10.avif", "avif_round12.avif",
          "avif_grey8_limited.avif", "heic_10bit.heic"}) {
        if (name == deep) return true;
    }
    return false;
}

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

// A PNG's chunk checksum, so that libpng would take the inserted chunk as sound.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The file with a chunk of that kind and body right after its header.
std::vector<std::uint8_t> pngWithChunk(std::vector<std::uint8_t> file, std::string_view kind,
                                       const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> chunk;
    for (const int shift : {24, 16, 8, 0}) chunk.push_back(std::uint8_t(body.size() >> shift));
    chunk.insert(chunk.end(), kind.begin(), kind.end());
    chunk.insert(chunk.end(), body.begin(), body.end());
    const std::uint32_t crc = crc32Of(std::span(chunk).subspan(4));
    for (const int shift : {24, 16, 8, 0}) chunk.push_back(std::uint8_t(crc >> shift));
    constexpr std::ptrdiff_t kAfterHeader = 8 + 25;
    file.insert(file.begin() + kAfterHeader, chunk.begin(), chunk.end());
    return file;
}

// An iCCP chunk's body: a name, deflate, and the profile as a zlib stream of one stored
// block (at most 65535 bytes).
std::vector<std::uint8_t> iccpBody(const std::vector<std::uint8_t>& profile) {
    const auto length = std::uint16_t(profile.size());
    const std::uint8_t head[] = {'p',
                                 0,
                                 0,
                                 0x78,
                                 0x01,
                                 1,
                                 std::uint8_t(length),
                                 std::uint8_t(length >> 8),
                                 std::uint8_t(~length),
                                 std::uint8_t(~length >> 8)};
    std::vector<std::uint8_t> body(std::begin(head), std::end(head));
    body.reserve(body.size() + profile.size() + 4);
    body.insert(body.end(), profile.begin(), profile.end());
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : profile) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = b << 16 | a;
    for (const int shift : {24, 16, 8, 0}) body.push_back(std::uint8_t(adler >> shift));
    return body;
}

double meanSquaredDifference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        squares += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    return squares / double(a.size());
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
        // Colours stored premultiplied by opacity: that decoder divides them out by other rounding
        // than ours, round(colour * 255 / opacity).
        const int tolerance = roundedTwice(name) ? 1 : 0;
        const bool otherRounding = name == "tiff_rgba_associated.tif";
        EXPECT_LE(largestDifference(colourBytesOf(file.picture), colours),
                  otherRounding ? 1 : tolerance);
        if (file.picture.format().alpha) {
            EXPECT_LE(largestDifference(alphaOf(file.picture), opacity), tolerance);
        } else {
            EXPECT_THAT(opacity, ::testing::Each(0xFF));
        }
    }
}

// A plain HEIF file that does not say it holds AV1 is left to libheif, which decodes it all
// the same, to within rounding of what libavif gives.
TEST(Decoding, APlainHeifFileOfAnAv1PictureIsReadThroughLibheif) {
    std::vector<std::uint8_t> plain = fixtureBytes("avif_alpha.avif");
    constexpr std::ptrdiff_t kMajorBrand = 8;
    constexpr std::ptrdiff_t kFirstCompatibleBrand = 16;  // "avif"
    for (const std::ptrdiff_t at : {kMajorBrand, kFirstCompatibleBrand}) {
        std::copy_n("mif1", 4, plain.begin() + at);
    }
    MemoryByteSource source(plain);
    const PictureFile file = readPicture(source, FormatSet::all());
    EXPECT_EQ(file.format, PictureFormat::Heic);
    const PictureFile avif = fixture("avif_alpha.avif");
    ASSERT_EQ(file.picture.width(), avif.picture.width());
    ASSERT_EQ(file.picture.height(), avif.picture.height());
    EXPECT_LE(largestDifference(colourBytesOf(file.picture), colourBytesOf(avif.picture)), 1);
    EXPECT_LE(largestDifference(alphaOf(file.picture), alphaOf(avif.picture)), 1);
}

TEST(Decoding, ReducesDeeperChannelsToTheNearest8BitValue) {
    // Every pixel of each file is one colour whose nearest 8-bit value differs from its high
    // bits: 16-bit 0x00FF, 0x01FF, 0x10FF (high byte 0, 1, 16); 10-bit 3, 7, 515 (0, 1, 128);
    // 12-bit 11, 25, 2047 (0, 1, 127).
    const struct {
        const char* name;
        Rgb nearest;
    } cases[] = {{"png_rgb16.png", {1, 2, 17}},
                 {"tiff_rgb16.tif", {1, 2, 17}},
                 {"avif_round10.avif", {1, 2, 128}},
                 {"avif_round12.avif", {1, 2, 127}}};
    for (const auto& c : cases) {
        const PictureFile file = fixture(c.name);
        EXPECT_EQ(file.picture.pixel(0, 0), packColour(c.nearest)) << c.name;
        EXPECT_EQ(file.picture.pixel(3, 1), packColour(c.nearest)) << c.name;
    }
}

// Grey TIFF samples that no reference reads alike, each file one row of them, the greys by the
// rule: 12 bits by round(v / 4095 x 255), across byte boundaries and a padded row end; signed
// ones as their offset from the most negative value (-128, -127, -1, 0, 1, 126, 127 and the
// same at 16 bits). libtiff's RGBA reader and ImageMagick's 8-bit reading take the stored bits
// as unsigned, which puts every negative value above the positive ones; Pillow clips them to
// black.
TEST(Decoding, TiffGreyOfOtherWidthsAndSignedGreyFollowTheRounding) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> greys;
    } cases[] = {{"tiff_grey12.tif", {1, 2, 127, 255, 0}},
                 {"tiff_signed8.tif", {0, 1, 127, 128, 129, 254, 255}},
                 {"tiff_signed16.tif", {0, 0, 127, 128, 128, 255, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureFile file = fixture(c.name);
        ASSERT_EQ(file.picture.width(), std::int32_t(c.greys.size()));
        for (std::int32_t y = 0; y < file.picture.height(); ++y) {
            for (std::size_t x = 0; x < c.greys.size(); ++x) {
                const std::uint8_t g = c.greys[x];
                EXPECT_EQ(file.picture.pixel(std::int32_t(x), y), packColour({g, g, g})) << x;
            }
        }
    }
}

TEST(Decoding, TellsLosslessWebpAndKeepsTheMetadata) {
    EXPECT_TRUE(fixture("webp_lossless.webp").lossless);
    EXPECT_FALSE(fixture("webp_lossy.webp").lossless);

    const std::vector<std::uint8_t> orientationSix = {
        'I', 'I', '*', 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> packet = fixtureBytes("packet.xmp");
    ASSERT_GT(packet.size(), 300u);
    for (const char* name :
         {"png_icc_exif_xmp.png", "jpeg_icc_exif_xmp.jpg", "webp_icc_exif_xmp.webp"}) {
        SCOPED_TRACE(name);
        const PictureFile photo = fixture(name);
        EXPECT_EQ(photo.metadata.iccProfile.size(), 296u);
        EXPECT_EQ(photo.metadata.exif, orientationSix);
        EXPECT_EQ(photo.metadata.xmp, packet);
    }
    const PictureFile photo = fixture("jpeg_icc_exif.jpg");
    EXPECT_EQ(photo.metadata.iccProfile.size(), 296u);
    EXPECT_EQ(photo.metadata.exif, orientationSix);
    EXPECT_TRUE(photo.metadata.xmp.empty());
    EXPECT_EQ(fixture("jpeg_baseline.jpg").metadata, PictureMetadata{});

    const PictureFile tiff = fixture("tiff_icc_xmp.tif");
    EXPECT_EQ(tiff.metadata.iccProfile, photo.metadata.iccProfile);
    const std::string xmp(tiff.metadata.xmp.begin(), tiff.metadata.xmp.end());
    EXPECT_TRUE(xmp.starts_with("<x:xmpmeta") && xmp.ends_with("</x:xmpmeta>")) << xmp;
    EXPECT_TRUE(tiff.metadata.exif.empty());
    // Its orientation 1, what a file without the tag means, makes no EXIF block.
    EXPECT_EQ(fixture("tiff_rgb.tif").metadata, PictureMetadata{});
    // The directory's own orientation, make and model, as the EXIF block holds them.
    const std::vector<std::uint8_t> tiffExif = fixture("tiff_exif.tif").metadata.exif;
    const ExifFields fields = readExifFields(tiffExif);
    EXPECT_EQ(fields.orientation, 6);
    using Texts = decltype(fields.texts);
    EXPECT_EQ(fields.texts, (Texts{{0x010F, "recolor camera"}, {0x0110, "R1"}}));
    ASSERT_GE(tiffExif.size(), 8u);
    EXPECT_TRUE(std::equal(tiffExif.begin(), tiffExif.begin() + 8, orientationSix.begin()));
    // A CMYK file's profile would not describe the RGB pixels made of it; this one has none.
    EXPECT_TRUE(fixture("tiff_cmyk.tif").metadata.iccProfile.empty());

    // The same profile, EXIF block and XMP packet in AVIF and HEIC. The pictures come turned
    // as the file's own rotation says (which the writers made of the EXIF orientation), so the
    // orientation becomes 1, as stored.
    const std::string_view packetStart = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">)";
    std::vector<std::uint8_t> upright = orientationSix;
    upright[18] = 1;
    for (const char* name : {"avif_metadata.avif", "heic_metadata.heic"}) {
        SCOPED_TRACE(name);
        const PictureFile file = fixture(name);
        EXPECT_EQ(file.metadata.iccProfile, photo.metadata.iccProfile);
        EXPECT_EQ(file.metadata.exif, upright);
        const std::string xmp(file.metadata.xmp.begin(), file.metadata.xmp.end());
        EXPECT_TRUE(xmp.starts_with(packetStart)) << xmp;
        EXPECT_NE(xmp.find("<dc:title>recolor</dc:title>"), std::string::npos);
    }
    // Phones put "Exif\0\0" between the item's offset and the TIFF header, as JPEG does.
    EXPECT_EQ(fixture("avif_exif_mark.avif").metadata.exif, upright);
    EXPECT_EQ(fixture("avif_420.avif").metadata, PictureMetadata{});
    EXPECT_EQ(fixture("heic_8bit.heic").metadata, PictureMetadata{});
}

// An ICC profile that is a header and no tags, with the colour space named.
std::vector<std::uint8_t> bareProfile(std::string_view colourSpace) {
    std::vector<std::uint8_t> profile(132, 0);
    profile[3] = 132;
    profile[8] = 2;  // version 2.1
    profile[9] = 0x10;
    std::copy_n("mntr", 4, profile.begin() + 12);
    std::copy(colourSpace.begin(), colourSpace.end(), profile.begin() + 16);
    std::copy_n("XYZ ", 4, profile.begin() + 20);
    std::copy_n("acsp", 4, profile.begin() + 36);
    const std::uint8_t d50[] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    std::copy(std::begin(d50), std::end(d50), profile.begin() + 68);
    return profile;
}

// The file with the profile in one APP2 segment right after the start of the file, and any
// it had taken out.
std::vector<std::uint8_t> jpegWithProfile(std::vector<std::uint8_t> file,
                                          const std::vector<std::uint8_t>& profile) {
    const std::string_view mark("ICC_PROFILE\0\1\1", 14);
    const auto found = std::search(file.begin(), file.end(), mark.begin(), mark.end());
    if (found != file.end()) {
        const auto segment = found - 4;
        file.erase(segment, segment + 2 + (segment[2] << 8 | segment[3]));
    }
    const std::size_t length = 2 + mark.size() + profile.size();
    std::vector<std::uint8_t> segment = {0xFF, 0xE2, std::uint8_t(length >> 8),
                                         std::uint8_t(length)};
    segment.reserve(2 + length);
    segment.insert(segment.end(), mark.begin(), mark.end());
    segment.insert(segment.end(), profile.begin(), profile.end());
    file.insert(file.begin() + 2, segment.begin(), segment.end());
    return file;
}

PictureFile read(const std::vector<std::uint8_t>& bytes) {
    MemoryByteSource source(bytes);
    return readPicture(source, FormatSet::all());
}

TEST(Decoding, ACmykFileBecomesSrgbThroughItsProfile) {
    const PictureFile file = fixture(kCmykWithProfile);
    const std::vector<std::uint8_t> reference = referenceOf(kCmykWithProfile);
    const std::vector<std::uint8_t> colours = colourBytesOf(file.picture);
    ASSERT_EQ(reference.size() / 4 * 3, colours.size());
    // lcms2 turns the profile into a table sampled for 8-bit input, where ImageMagick works
    // through it with 16 bits: the channels differ by half a level on average, a few near the
    // paper's white by up to 8. (Without that table, none by more than 4.)
    int largest = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int difference = std::abs(colours[i] - reference[i / 3 * 4 + i % 3]);
        largest = std::max(largest, difference);
        total += std::size_t(difference);
    }
    EXPECT_LE(largest, 8);
    EXPECT_LE(total, colours.size());
    // The plain rule gives other colours from the same samples: the profile made these.
    EXPECT_GT(meanSquaredDifference(colours, colourBytesOf(fixture("jpeg_cmyk.jpg").picture)), 20);
    EXPECT_EQ(file.metadata.iccProfile, srgbProfile());
    ASSERT_GE(srgbProfile().size(), 132u);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(srgbProfile().data()) + 16, 4),
              "RGB ");
    // Dated 2026-01-01, not by the clock: the same file converts to the same bytes every run.
    const std::vector<std::uint8_t> date(srgbProfile().begin() + 24, srgbProfile().begin() + 36);
    EXPECT_EQ(date, (std::vector<std::uint8_t>{0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(Decoding, ACmykFileWithoutAUsableCmykProfileTakesThePlainRuleAndDropsIt) {
    const PictureFile plain = fixture("jpeg_cmyk.jpg");
    ASSERT_TRUE(plain.metadata.iccProfile.empty());
    const std::vector<std::uint8_t> samples = fixtureBytes(kCmykWithProfile);
    std::vector<std::uint8_t> cutShort = read(samples).metadata.iccProfile;
    std::vector<std::uint8_t> lyingTagCount = bareProfile("CMYK");
    lyingTagCount[128] = lyingTagCount[129] = 0xFF;
    std::vector<std::uint8_t> noise(3000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::uint8_t(i * 7919 >> 3);
    const struct {
        const char* what;
        std::vector<std::uint8_t> profile;
    } cases[] = {
        {"a CMYK header without tables", bareProfile("CMYK")},
        {"a tag count far beyond the profile", lyingTagCount},
        {"an RGB profile", fixture("jpeg_icc_exif.jpg").metadata.iccProfile},
        {"noise", noise},
        {"three bytes", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureFile file = read(jpegWithProfile(samples, c.profile));
        EXPECT_EQ(colourBytesOf(file.picture), colourBytesOf(plain.picture));
        EXPECT_TRUE(file.metadata.iccProfile.empty());
    }
}

TEST(Decoding, AProfileIsKeptOnlyForTheRgbPixelsItDescribes) {
    // Every reader gives RGB: a grey or CMYK profile does not describe those pixels, even
    // where the file's samples were grey.
    for (const std::string_view space : {"RGB ", "GRAY", "CMYK"}) {
        SCOPED_TRACE(std::string(space));
        const std::vector<std::uint8_t> profile = bareProfile(space);
        const bool kept = space == "RGB ";
        const PictureFile rgb = read(jpegWithProfile(fixtureBytes("jpeg_baseline.jpg"), profile));
        EXPECT_EQ(rgb.metadata.iccProfile, kept ? profile : std::vector<std::uint8_t>{});
        for (const PictureFormat format : {PictureFormat::Jpeg, PictureFormat::Webp}) {
            PictureFile file = fixture("png_rgb.png");
            file.metadata.iccProfile = profile;
            MemoryByteSink sink;
            writePicture(file, {format}, sink);
            EXPECT_EQ(read(sink.bytes()).metadata.iccProfile,
                      kept ? profile : std::vector<std::uint8_t>{});
        }
    }
    const PictureFile grey =
        read(pngWithChunk(fixtureBytes("png_grey.png"), "iCCP", iccpBody(bareProfile("GRAY"))));
    EXPECT_EQ(grey.picture.bitsPerPixel(), 24);
    EXPECT_TRUE(grey.metadata.iccProfile.empty());
    const PictureFile rgb =
        read(pngWithChunk(fixtureBytes("png_rgb.png"), "iCCP", iccpBody(bareProfile("RGB "))));
    EXPECT_EQ(rgb.metadata.iccProfile, bareProfile("RGB "));
}

// What a file of the format of the fixture `name` ("png_rgb.png") is refused with when its
// library cannot decode it: the format's name and a reason.
::testing::Matcher<std::string> refusalOf(const std::string& name) {
    const std::string prefix =
        std::string(formatRow(*formatOfExtension(name)).title) + kUndecodableInfix;
    return ::testing::AllOf(::testing::StartsWith(prefix),
                            ::testing::SizeIs(::testing::Gt(prefix.size())));
}

// libavif refuses a file whose item property associations are given twice; libheif reads it
// (into the very bytes heif-convert writes), and the picture is that of the file before the
// second box was put in, but for the chroma upsampling, in which the libraries differ by up to
// 12 levels on this small picture's steep blend.
TEST(Decoding, AnAvifFileLibavifRefusesIsReadByLibheif) {
    const PictureFile read = fixture("avif_ipma_twice.avif");
    EXPECT_EQ(read.format, PictureFormat::Avif);
    const PictureFile original = fixture("avif_420.avif");
    EXPECT_LE(largestDifference(colourBytesOf(read.picture), colourBytesOf(original.picture)), 16);
}

// A library's reason may quote the file's bytes: no control character or stray byte of them
// reaches a terminal or a report.
TEST(Decoding, ALibrarysReasonIsShownInPrintableAsciiAlone) {
    try {
        failUndecodable("PNG", "bad \x1b[2J chunk \xe3\x81\n");
    } catch (const UndecodableFile& error) {
        EXPECT_EQ(std::string(error.what()),
                  std::string("PNG") + kUndecodableInfix + "bad ?[2J chunk ???");
    }
}

TEST(Decoding, AFileCutShortAnywhereIsRefusedWithAMessage) {
    std::vector<std::string> names(std::begin(kFixtures), std::end(kFixtures));
    names.emplace_back(kCmykWithProfile);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> whole = fixtureBytes(name);
        const std::size_t step = name == kCmykWithProfile ? 17 : 1;
        for (std::size_t length = 1; length < whole.size(); length += step) {
            const std::string message =
                messageOfReading({whole.begin(), whole.begin() + std::ptrdiff_t(length)});
            // Every TIFF part is reached through offsets, so any cut is known as one.
            if (name.starts_with("tiff_") && length >= 8) {
                ASSERT_EQ(message, kReadErrorMessage) << "cut at " << length;
            }
            // A JPEG file cut after the last of its picture's data, within its end marker,
            // gives the whole picture, with libjpeg's warning.
            if (message.empty() && name.starts_with("jpeg_")) {
                const PictureFile cut =
                    read({whole.begin(), whole.begin() + std::ptrdiff_t(length)});
                ASSERT_TRUE(std::ranges::equal(cut.picture.pixelBytes(),
                                               fixture(name).picture.pixelBytes()))
                    << "cut at " << length;
                ASSERT_EQ(cut.warning,
                          std::string(kJpegWarningPrefix) + "Premature end of JPEG file");
                continue;
            }
            ASSERT_THAT(message, ::testing::AnyOf(kReadErrorMessage, refusalOf(name)))
                << "cut at " << length;
        }
    }
}

// Files that djpeg decodes whole, with the warning it prints: the same pixels as the sound file
// they were made of, and libjpeg's words kept for the user. The first warning alone, as djpeg
// shows it.
TEST(Decoding, AJpegFileDecodedWholeWithAWarningIsReadAndKeepsTheWarning) {
    const struct {
        const char* name;
        const char* sound;
        const char* warning;
    } cases[] = {
        {"jpeg_extraneous.jpg", "jpeg_baseline.jpg",
         "Corrupt JPEG data: 3 extraneous bytes before marker 0xc0"},
        {"jpeg_exif_short.jpg", "jpeg_icc_exif.jpg",
         "Corrupt JPEG data: 10 extraneous bytes before marker 0xe0"},
        {"jpeg_no_end.jpg", "jpeg_baseline.jpg", "Premature end of JPEG file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureFile file = fixture(c.name);
        EXPECT_TRUE(
            std::ranges::equal(file.picture.pixelBytes(), fixture(c.sound).picture.pixelBytes()));
        EXPECT_EQ(file.warning, std::string(kJpegWarningPrefix) + c.warning);
    }
    EXPECT_EQ(fixture("jpeg_baseline.jpg").warning, "");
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
    for (const char* name : {"huge_claim.png", "huge_claim.jpg", "tiff_huge_claim.tif",
                             "huge_claim.avif", "huge_claim.heic"}) {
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
                 {fixtureBytes("avif_alpha.avif"), 768},
                 {fixtureBytes("heic_8bit.heic"), 768},
                 {bmp, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(messageOfReading(c.bytes, FormatSet::all(), {.mostPixels = c.pixels - 1}),
                  kTooManyPixelsPrefix + std::to_string(c.pixels - 1) + kTooManyPixelsSuffix);
        EXPECT_EQ(messageOfReading(c.bytes, FormatSet::all(), {.mostPixels = c.pixels}), "");
    }
}

TEST(Decoding, AnAnimationOrCollectionIsRefusedRatherThanCutToItsFirstPicture) {
    // Two frames, played forever, announced right after the header as animated files do.
    const std::vector<std::uint8_t> animated =
        pngWithChunk(fixtureBytes("png_rgb.png"), "acTL", {0, 0, 0, 2, 0, 0, 0, 0});
    EXPECT_EQ(messageOfReading(animated), kSeveralPicturesMessage);
    // Two frames of a PNG, WebP and AVIF animation; two pictures side by side in a HEIC file.
    for (const char* name :
         {"apng_two_frames.png", "animated.webp", "avif_animated.avif", "heic_collection.heic"}) {
        EXPECT_EQ(messageOfReading(fixtureBytes(name)), kSeveralPicturesMessage) << name;
    }
}

// An animation of one frame shows one picture. Read is the default picture, the one a reader
// without animations is meant to show, also where the frame is another (black) picture apart
// from it.
TEST(Decoding, AnAnimatedPngOfOneFrameIsReadAsItsDefaultPicture) {
    const PictureFile still = fixture("png_rgb.png");
    for (const char* name : {"apng_one_frame.png", "apng_default_apart.png"}) {
        SCOPED_TRACE(name);
        const PictureFile read = fixture(name);
        EXPECT_EQ(read.format, PictureFormat::Png);
        EXPECT_EQ(colourBytesOf(read.picture), colourBytesOf(still.picture));
    }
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
    EXPECT_THAT(messageOfReading(empty), refusalOf("empty.tif"));
    EXPECT_EQ(messageOfReading(astray), kReadErrorMessage);
    EXPECT_EQ(messageOfReading(cut), kReadErrorMessage);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// An EXIF block of one directory at `directory`, each entry tag, type, count and its four
// value bytes as given, then `after`; little-endian, or big-endian with `big`.
struct ExifEntryBytes {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;  // a short value in the low two bytes, as it is read
};
std::vector<std::uint8_t> exifBlock(std::uint32_t directory,
                                    const std::vector<ExifEntryBytes>& entries,
                                    std::uint16_t claimed = 0, bool big = false) {
    std::vector<std::uint8_t> out;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            out.push_back(std::uint8_t(value >> (8 * (big ? size - 1 - i : i))));
        }
    };
    out = big ? std::vector<std::uint8_t>{'M', 'M', 0, '*'}
              : std::vector<std::uint8_t>{'I', 'I', '*', 0};
    put(directory, 4);
    put(claimed != 0 ? claimed : std::uint32_t(entries.size()), 2);
    for (const ExifEntryBytes& entry : entries) {
        put(entry.tag, 2);
        put(entry.type, 2);
        put(entry.count, 4);
        if (entry.type == 3 && entry.count == 1) {
            put(entry.value, 2);
            put(0, 2);
        } else {
            put(entry.value, 4);
        }
    }
    put(directory, 4);  // the next directory is this one again: never followed
    return out;
}

PictureFile writtenAndRead(const PictureFile& file, PictureFormat format) {
    MemoryByteSink sink;
    writePicture(file, {format}, sink);
    return read(sink.bytes());
}

TEST(Decoding, TheExifFieldsTiffHoldsAreReadWithinTheBlockAndTravelThroughTiff) {
    using Texts = decltype(ExifFields::texts);
    const ExifEntryBytes six{0x0112, 3, 1, 6};
    const ExifEntryBytes makeInside{0x010F, 2, 4, 0x00726162};  // "bar\0" in the entry
    std::vector<std::uint8_t> cutExif = exifBlock(8, {six});
    cutExif.resize(15);
    const struct {
        const char* what;
        std::vector<std::uint8_t> block;
        std::uint16_t orientation;
        Texts texts;
    } cases[] = {
        {"orientation and a short text", exifBlock(8, {makeInside, six}), 6, {{0x010F, "bar"}}},
        {"big-endian", exifBlock(8, {{0x0112, 3, 1, 3}}, 0, true), 3, {}},
        {"orientation 1, as stored", exifBlock(8, {{0x0112, 3, 1, 1}}), 0, {}},
        {"orientation 9", exifBlock(8, {{0x0112, 3, 1, 9}}), 0, {}},
        {"orientation as a long", exifBlock(8, {{0x0112, 4, 1, 6}}), 0, {}},
        {"directory past the end", exifBlock(0xFFFFFFF0, {six}), 0, {}},
        {"65535 entries claimed, one there", exifBlock(8, {six}, 0xFFFF), 6, {}},
        {"text past the end", exifBlock(8, {{0x0110, 2, 40, 0x7FFFFFF0}, six}), 6, {}},
        {"text of 4G characters", exifBlock(8, {{0x0110, 2, 0xFFFFFFFF, 8}, six}), 6, {}},
        {"fractions of 4G values", exifBlock(8, {{0x829A, 5, 0xFFFFFFFF, 8}, six}), 6, {}},
        {"cut in the directory", cutExif, 0, {}},
    };
    PictureFile picture = fixture("tiff_rgb.tif");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ExifFields fields = readExifFields(c.block);
        EXPECT_EQ(fields.orientation, c.orientation);
        EXPECT_EQ(fields.texts, c.texts);
        std::vector<std::uint8_t> upright = c.block;
        markUpright(upright);
        EXPECT_EQ(readExifFields(upright).orientation, 0);
        picture.metadata.exif = c.block;
        const std::vector<std::uint8_t> copied =
            writtenAndRead(picture, PictureFormat::Tiff).metadata.exif;
        EXPECT_EQ(readExifFields(copied).orientation, c.orientation);
        EXPECT_EQ(readExifFields(copied).texts, c.texts);
    }

    // A JPEG's orientation through TIFF back into JPEG, the same block; and the texts of a TIFF
    // input into a JPEG output.
    const PictureFile jpeg = fixture("jpeg_icc_exif.jpg");
    EXPECT_EQ(writtenAndRead(writtenAndRead(jpeg, PictureFormat::Tiff), PictureFormat::Jpeg)
                  .metadata.exif,
              jpeg.metadata.exif);
    const PictureFile tiff = fixture("tiff_exif.tif");
    EXPECT_EQ(writtenAndRead(tiff, PictureFormat::Jpeg).metadata.exif, tiff.metadata.exif);
}

// `values` as a file stores them, little-endian, `size` bytes each.
std::vector<std::uint8_t> littleEndian(std::initializer_list<std::uint32_t> values, int size) {
    std::vector<std::uint8_t> out;
    for (const std::uint32_t value : values) {
        for (int i = 0; i < size; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
    }
    return out;
}
ExifSetting fraction(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator,
                     std::uint16_t type = 5) {
    return {tag, type, 1, littleEndian({numerator, denominator}, 4)};
}
ExifSetting text(std::uint16_t tag, std::string_view value) {
    std::vector<std::uint8_t> bytes(value.begin(), value.end());
    bytes.push_back(0);
    return {tag, 2, std::uint32_t(bytes.size()), bytes};
}

// The settings of jpeg_camera_exif.jpg that libtiff knows as EXIF fields of their stored type
// and count: the Flash as a LONG, the maker note and the unknown tag stay behind, and the
// SHORT image width becomes the LONG of its field.
std::vector<ExifSetting> cameraSettings() {
    return {
        fraction(0x829A, 1, 125),
        fraction(0x829D, 28, 5),
        {0x8827, 3, 1, littleEndian({200}, 2)},
        {0x9000, 7, 4, {'0', '2', '3', '2'}},
        text(0x9003, "2024:05:06 07:08:09"),
        fraction(0x9204, 0xFFFFFFFF, 3, 10),  // -1/3
        fraction(0x920A, 35, 1),
        {0x9286, 7, 13, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o'}},
        {0xA002, 4, 1, littleEndian({32}, 4)},
        text(0xA434, "Prime 35"),
    };
}

TEST(Decoding, TheCameraSettingsTravelThroughTiffBothWays) {
    using ::testing::IsSupersetOf;
    const PictureFile jpeg = fixture("jpeg_camera_exif.jpg");
    const ExifFields read = readExifFields(jpeg.metadata.exif);
    // All but the maker note, each value in this machine's order.
    EXPECT_EQ(read.settings.size(), cameraSettings().size() + 2);  // the Flash and the unknown
    for (const ExifSetting& setting : read.settings) EXPECT_NE(setting.tag, 0x927C);
    EXPECT_EQ(read.settings.front(), fraction(0x829A, 1, 125));

    // Big-endian into TIFF, back as a little-endian block; the same again through JPEG and
    // through TIFF, the fractions exact although libtiff keeps them as floating-point numbers.
    const PictureFile tiff = writtenAndRead(jpeg, PictureFormat::Tiff);
    const ExifFields carried = readExifFields(tiff.metadata.exif);
    EXPECT_EQ(carried.settings, cameraSettings());
    EXPECT_EQ(carried.texts, read.texts);
    EXPECT_EQ(writtenAndRead(tiff, PictureFormat::Jpeg).metadata.exif, tiff.metadata.exif);
    EXPECT_EQ(writtenAndRead(tiff, PictureFormat::Tiff).metadata.exif, tiff.metadata.exif);

    // Another writer's Exif sub-IFD in a TIFF file, with the directory's own tags beside it.
    const ExifFields other = readExifFields(fixture("tiff_camera_exif.tif").metadata.exif);
    EXPECT_THAT(other.settings, IsSupersetOf({fraction(0x829A, 1, 125), fraction(0x829D, 28, 5),
                                              ExifSetting{0x8827, 3, 1, littleEndian({200}, 2)},
                                              text(0x9003, "2024:05:06 07:08:09"),
                                              fraction(0x920A, 35, 1), text(0xA434, "Prime 35")}));
    EXPECT_EQ(other.orientation, 6);
    EXPECT_EQ(other.texts, readExifFields(fixture("tiff_exif.tif").metadata.exif).texts);
}

// Settings that do not fit libtiff's fields are left out, and the rest written: a malformed
// block carries less, and never fails the write. So is what does not fit in a JPEG segment.
TEST(Decoding, SettingsThatDoNotFitTheirFieldsAreLeftOutOfTiff) {
    ExifFields fields;
    fields.settings = {
        fraction(0x829A, 1, 0),                                     // a fraction of nothing
        {0x829D, 5, 2, littleEndian({28, 5, 2, 1}, 4)},             // two F-numbers
        {0x8827, 4, 1, littleEndian({200}, 4)},                     // the ISO as a LONG
        {0x9000, 7, 3, {'0', '2', '3'}},                            // a version of three characters
        {0x9003, 3, 1, littleEndian({2024}, 2)},                    // a date as a number
        {0x9286, 7, 60000, std::vector<std::uint8_t>(60000, 'x')},  // beyond the limit
        fraction(0x920A, 35, 1),
    };
    PictureFile picture = fixture("tiff_rgb.tif");
    picture.metadata.exif = exifBlockOf(fields);
    EXPECT_EQ(readExifFields(picture.metadata.exif).settings.size(), fields.settings.size() - 1);
    EXPECT_EQ(readExifFields(writtenAndRead(picture, PictureFormat::Tiff).metadata.exif).settings,
              std::vector<ExifSetting>{fraction(0x920A, 35, 1)});

    // A sub-IFD that points past the block, at the first directory, or into the middle of it.
    const ExifEntryBytes make{0x010F, 2, 4, 0x00726162};
    for (const std::uint32_t at : {0xFFFFFFF0u, 8u, 9u, 25u}) {
        SCOPED_TRACE(at);
        const ExifFields astray = readExifFields(exifBlock(8, {make, {0x8769, 4, 1, at}}));
        EXPECT_EQ(astray.texts.size(), 1u);
        for (const ExifSetting& setting : astray.settings) EXPECT_NE(setting.tag, 0x8769);
    }

    // A big-endian sub-IFD, here the first directory again, turned value by value: a double
    // 1.5 after the directory, and a SHORT in the entry.
    std::vector<std::uint8_t> big =
        exifBlock(8, {{0x8769, 4, 1, 8}, {0x8827, 3, 1, 200}, {0xA500, 12, 1, 50}}, 0, true);
    ASSERT_EQ(big.size(), 50u);
    for (const std::uint8_t byte : {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}) big.push_back(byte);
    EXPECT_EQ(readExifFields(big).settings,
              (std::vector<ExifSetting>{{0x8827, 3, 1, littleEndian({200}, 2)},
                                        {0xA500, 12, 1, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}}}));
}

// The byte offset of the Exif sub-IFD pointer's value in a little-endian TIFF file's first
// directory.
std::size_t exifPointerAt(const std::vector<std::uint8_t>& file) {
    const auto read = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | file.at(at + i);
        return value;
    };
    const std::uint32_t directory = read(4, 4);
    for (std::uint32_t i = 0; i < read(directory, 2); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (read(entry, 2) == 0x8769) return entry + 8;
    }
    ADD_FAILURE() << "no Exif sub-IFD";
    return 0;
}

// An EXIF directory libtiff refuses or reads only in part gives the picture with what could
// be read, the directory's own tags always.
TEST(Decoding, ABrokenExifDirectoryInTiffGivesThePictureWithLess) {
    const std::vector<std::uint8_t> file = fixtureBytes("tiff_camera_exif.tif");
    const PictureFile whole = read(file);
    const std::size_t pointer = exifPointerAt(file);
    const std::uint32_t settingsAt = file[pointer] | file[pointer + 1] << 8 |
                                     file[pointer + 2] << 16 |
                                     std::uint32_t{file[pointer + 3]} << 24;
    const auto pointingAt = [&](std::uint32_t at) {
        std::vector<std::uint8_t> changed = file;
        for (int i = 0; i < 4; ++i) changed[pointer + i] = std::uint8_t(at >> (8 * i));
        return changed;
    };
    std::vector<std::uint8_t> manyEntries = file;
    manyEntries[settingsAt] = manyEntries[settingsAt + 1] = 0xFF;
    // Every entry's count 4G - 16: no value fits in the entry, none within the file.
    std::vector<std::uint8_t> hugeCounts = file;
    for (std::size_t i = 0; i < std::size_t{file[settingsAt]}; ++i) {
        std::size_t count = settingsAt + 2 + 12 * i + 4;
        for (const std::uint8_t byte : {0xF0, 0xFF, 0xFF, 0xFF}) hugeCounts[count++] = byte;
    }
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"past the end", pointingAt(0xFFFFFFF0)},
        {"at the last byte", pointingAt(std::uint32_t(file.size() - 1))},
        {"at the first directory", pointingAt(8)},
        {"in the pixels", pointingAt(std::uint32_t(file.size() - 100))},
        {"65535 entries", manyEntries},
        {"counts of 4G", hugeCounts},
    };
    ::testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PictureFile broken;
        ASSERT_NO_THROW(broken = read(c.file));
        EXPECT_EQ(colourBytesOf(broken.picture), colourBytesOf(whole.picture));
        const ExifFields fields = readExifFields(broken.metadata.exif);
        EXPECT_EQ(fields.orientation, 6);
        EXPECT_EQ(fields.texts, readExifFields(whole.metadata.exif).texts);
        EXPECT_LT(fields.settings.size(), readExifFields(whole.metadata.exif).settings.size());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The file's own rotation and mirroring, undone by ImageMagick in the references, and by us;
// the EXIF orientation the writer made them of is then 1. Written as AVIF, a picture with the
// EXIF orientation 6 gets the rotation that stands for it, so it comes back turned a quarter
// clockwise with the orientation 1: shown the same way, turned once.
TEST(Decoding, AnAvifPictureComesTurnedAsTheFileSaysAndIsTurnedOnlyOnce) {
    const PictureFile file = fixture("avif_irot1_imir0.avif");
    const PictureFile plain = fixture("avif_lossless.avif");
    EXPECT_EQ(file.picture.width(), plain.picture.height());
    EXPECT_EQ(file.picture.height(), plain.picture.width());

    PictureFile photo = fixture("avif_metadata.avif");
    EXPECT_EQ(readExifFields(photo.metadata.exif).orientation, 0);
    photo.metadata.exif = fixture("jpeg_icc_exif.jpg").metadata.exif;
    ASSERT_EQ(readExifFields(photo.metadata.exif).orientation, 6);
    MemoryByteSink sink;
    writePicture(photo, {PictureFormat::Avif, 90, true}, sink);
    const PictureFile again = read(sink.bytes());
    EXPECT_EQ(readExifFields(again.metadata.exif).orientation, 0);
    const std::int32_t width = photo.picture.width();
    const std::int32_t height = photo.picture.height();
    ASSERT_EQ(again.picture.width(), height);
    ASSERT_EQ(again.picture.height(), width);
    for (std::int32_t y = 0; y < width; ++y) {
        for (std::int32_t x = 0; x < height; ++x) {
            ASSERT_EQ(again.picture.pixel(x, y), photo.picture.pixel(y, height - 1 - x))
                << x << "," << y;
        }
    }
}

// The clean aperture's rectangle as heif-convert cuts it, for clap boxes spliced into a
// lossless file of the 32 x 24 picture: width, height and the two offsets as fractions. The left
// side rounds toward zero, the top to the nearest row, and the rectangle is kept within the
// picture. A box heif-convert refuses leaves the picture whole, as avifdec shows it.
TEST(Decoding, AnAvifPictureIsCutToItsCleanApertureAsLibheifCutsIt) {
    struct Case {
        std::array<std::int32_t, 8> clap;
        std::int32_t left, top, width, height;
    };
    const Case cases[] = {
        {{20, 1, 10, 1, -13, 2, 0, 1}, 0, 7, 20, 10},  // left -0.5 goes to 0, not -1
        {{20, 1, 10, 1, 0, 1, 1, 4}, 6, 7, 20, 10},    // top 7.25
        {{20, 1, 10, 1, 0, 1, 3, 4}, 6, 8, 20, 10},    // top 7.75
        {{21, 1, 11, 1, 0, 1, 0, 1}, 5, 7, 21, 11},    // left 5.5, top 6.5
        {{20, 1, 10, 1, 7, 1, 0, 1}, 13, 7, 19, 10},   // past the right edge
        {{40, 1, 10, 1, 0, 1, 0, 1}, 0, 7, 32, 10},    // wider than the picture
        {{1, 1, 1, 1, 0, 1, 0, 1}, 15, 12, 1, 1},
        {{0, 1, 10, 1, 0, 1, 0, 1}, 0, 0, 32, 24},  // refused: no width
        {{20, 0, 10, 1, 0, 1, 0, 1}, 0, 0, 32, 24},
        {{20, 1, 10, 1, 1, -2, 0, 1}, 0, 0, 32, 24},
        {{-20, 1, 10, 1, 0, 1, 0, 1}, 0, 0, 32, 24},
        {{20, 1, 10, 1, 100, 1, 0, 1}, 0, 0, 32, 24},  // wholly outside
    };
    const PictureFile whole = fixture("avif_lossless.avif");
    const std::vector<std::uint8_t> file = fixtureBytes("avif_clap.avif");
    const auto box =
        std::search(file.begin(), file.end(), std::begin("clap"), std::end("clap") - 1) -
        file.begin();
    ASSERT_LT(std::size_t(box), file.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.clap));
        std::vector<std::uint8_t> bytes = file;
        for (std::size_t i = 0; i < c.clap.size(); ++i) {
            for (int b = 0; b < 4; ++b) {
                bytes[std::size_t(box) + 4 + 4 * i + std::size_t(b)] =
                    std::uint8_t(std::uint32_t(c.clap[i]) >> (24 - 8 * b));
            }
        }
        const PictureFile cut = read(bytes);
        ASSERT_EQ(cut.picture.width(), c.width);
        ASSERT_EQ(cut.picture.height(), c.height);
        for (std::int32_t y = 0; y < c.height; ++y) {
            for (std::int32_t x = 0; x < c.width; ++x) {
                ASSERT_EQ(cut.picture.pixel(x, y), whole.picture.pixel(c.left + x, c.top + y))
                    << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace recolor
