// A build with the BMP codec alone (the Windows one): every other format is still told by its
// first bytes and refused by name, in reading and in writing, with nothing written; BMP files
// go through as in the full build.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "picture/errors.h"

namespace recolor {
namespace {

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readMessage(const std::vector<std::uint8_t>& bytes, const FormatSet& accepted) {
    MemoryByteSource source(bytes);
    try {
        readPicture(source, accepted);
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "(read)";
}

std::string bmpOnly(std::string_view title) { return std::string(title) + kBmpOnlyBuildSuffix; }

struct ForeignFile {
    const char* name;
    const char* title;
};

constexpr ForeignFile kForeignFiles[] = {
    {"png_rgba.png", "PNG"},   {"jpeg_baseline.jpg", "JPEG"}, {"webp_lossless.webp", "WebP"},
    {"tiff_grey.tif", "TIFF"}, {"avif_420.avif", "AVIF"},     {"heic_8bit.heic", "HEIC"},
    {"huge_claim.png", "PNG"},
};

TEST(BmpOnlyBuild, EveryOtherFormatIsRefusedByNameFromItsFirstBytes) {
    for (const ForeignFile& file : kForeignFiles) {
        const auto bytes = fileBytes(std::string(RECOLOR_TEST_DATA_DIR "/formats/") + file.name);
        EXPECT_EQ(readMessage(bytes, FormatSet::all()), bmpOnly(file.title)) << file.name;
        // The window reads BMP only in every build, and says so as it always has.
        EXPECT_EQ(readMessage(bytes, FormatSet{PictureFormat::Bmp}), kInvalidBitmapMessage)
            << file.name;
        // Even a set that names the format cannot reach a codec that is not there.
        EXPECT_EQ(readMessage(bytes, FormatSet{PictureFormat::Bmp, PictureFormat::Png}),
                  kInvalidBitmapMessage)
            << file.name;
    }
    // Only the signature is needed: eight bytes of PNG are refused as PNG, not as broken.
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(readMessage(signature, FormatSet::all()), bmpOnly("PNG"));
    // A format no build reads keeps its own message.
    const std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    EXPECT_EQ(readMessage(gif, FormatSet::all()), "GIF" + std::string(kUnsupportedFormatSuffix));
}

TEST(BmpOnlyBuild, BmpFilesReadAndWriteAsEverywhere) {
    const auto bytes = fileBytes(RECOLOR_TEST_DATA_DIR "/bmpsuite/g/rgb24.bmp");
    MemoryByteSource source(bytes);
    const PictureFile file = readPicture(source, FormatSet::all());
    EXPECT_EQ(file.format, PictureFormat::Bmp);
    MemoryByteSink sink;
    writePicture(file, EncodeSettings{}, sink);
    EXPECT_EQ(sink.bytes(), bytes);
}

TEST(BmpOnlyBuild, WritingAnyOtherFormatIsRefusedByNameAndWritesNothing) {
    PictureFile file;
    file.picture = Picture::create(2, 2, {24, {}});
    for (const FormatRow& row : formatTable()) {
        if (row.format == PictureFormat::Bmp) continue;
        EXPECT_FALSE(isBuilt(row)) << row.name;
        MemoryByteSink sink;
        EncodeSettings settings;
        settings.format = row.format;
        try {
            writePicture(file, settings, sink);
            ADD_FAILURE() << row.name << " was written";
        } catch (const PictureFileError& error) {
            EXPECT_EQ(error.what(), bmpOnly(row.title)) << row.name;
        }
        EXPECT_TRUE(sink.bytes().empty()) << row.name;
    }
}

TEST(BmpOnlyBuild, TheTableStillNamesEveryFormatAndWritesOnlyBmp) {
    EXPECT_EQ(writableFormatNames(), "bmp");
    EXPECT_EQ(formatNamed("png"), PictureFormat::Png);
    EXPECT_EQ(formatOfExtension("photo.JPEG"), PictureFormat::Jpeg);
    EXPECT_TRUE(FormatSet::all().contains(PictureFormat::Bmp));
    EXPECT_FALSE(FormatSet::all().contains(PictureFormat::Png));
}

}  // namespace
}  // namespace recolor
