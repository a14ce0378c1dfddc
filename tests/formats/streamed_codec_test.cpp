// PNG and JPEG read from a stream and write through the sink as they go: the same pictures and
// metadata whatever pieces the source gives, the same messages for cut files, and the source's
// or sink's own failure passed on through the libraries' C frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/format_errors.h"
#include "tests/formats/format_fixture_support.h"

namespace recolor {
namespace {

using testing::fixture;
using testing::fixtureBytes;

// Gives its bytes a few at a time, so that every chunk or segment header straddles a read;
// without `lengthKnown`, as a pipe does, not saying how many are left.
class PiecewiseSource final : public ByteSource {
  public:
    PiecewiseSource(std::span<const std::uint8_t> bytes, std::size_t piece,
                    std::size_t failAt = SIZE_MAX, bool lengthKnown = true)
        : bytes_(bytes), piece_(piece), failAt_(failAt), lengthKnown_(lengthKnown) {}

    std::uint64_t remaining() const override {
        return lengthKnown_ ? bytes_.size() - position_ : kUnknownLength;
    }
    std::size_t read(std::span<std::uint8_t> target) override {
        const std::size_t count = std::min({target.size(), piece_, bytes_.size() - position_});
        if (count > 0 && position_ + count > failAt_) throw PictureFileError("source failed");
        std::copy_n(bytes_.begin() + std::ptrdiff_t(position_), count, target.begin());
        position_ += count;
        return count;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::size_t piece_;
    std::size_t failAt_;
    bool lengthKnown_;
};

// Takes `capacity` bytes, then fails as a full disk does.
class FillingSink final : public ByteSink {
  public:
    explicit FillingSink(std::size_t capacity) : capacity_(capacity) {}
    void write(std::span<const std::uint8_t> bytes) override {
        if (taken_ + bytes.size() > capacity_) throw PictureFileError(kWriteErrorMessage);
        taken_ += bytes.size();
        ++writes_;
    }
    std::size_t taken() const { return taken_; }
    int writes() const { return writes_; }

  private:
    std::size_t capacity_;
    std::size_t taken_ = 0;
    int writes_ = 0;
};

std::string messageOfReading(ByteSource& source) {
    try {
        readPicture(source, FormatSet::all());
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "";
}

// Noise compresses poorly, so that its files run to several of the encoders' pieces.
PictureFile noise(std::int32_t width, std::int32_t height) {
    PictureFile file;
    file.picture = Picture::create(width, height, PixelFormat{24, {}});
    std::mt19937 random(7);
    for (std::uint8_t& byte : file.picture.writablePixelBytes()) byte = std::uint8_t(random());
    return file;
}

const char* const kStreamed[] = {"png_icc_exif_xmp.png", "png_palette_trns.png",
                                 "jpeg_icc_exif_xmp.jpg", "jpeg_progressive.jpg",
                                 "jpeg_cmyk_profile.jpg"};

TEST(StreamedCodecs, ReadTheSamePictureAndMetadataWhateverPiecesTheSourceGives) {
    for (const char* name : kStreamed) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = fixtureBytes(name);
        const PictureFile whole = fixture(name);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            PiecewiseSource source(bytes, piece);
            const PictureFile read = readPicture(source, FormatSet::all());
            EXPECT_EQ(read.picture.pixelBytes().size(), whole.picture.pixelBytes().size());
            EXPECT_TRUE(std::ranges::equal(read.picture.pixelBytes(), whole.picture.pixelBytes()));
            EXPECT_EQ(read.metadata, whole.metadata);
        }
    }
}

TEST(StreamedCodecs, ACutFileIsAReadErrorAndTheSourcesOwnFailurePassesThrough) {
    for (const char* name : kStreamed) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = fixtureBytes(name);
        // A JPEG file without its end marker, or the last byte of it, has given its picture.
        const std::size_t lastCut = std::string_view(name).ends_with(".jpg") ? 3 : 1;
        for (const std::size_t kept : {bytes.size() / 3, bytes.size() - lastCut}) {
            PiecewiseSource cut(std::span<const std::uint8_t>(bytes).first(kept), 5);
            EXPECT_EQ(messageOfReading(cut), kReadErrorMessage) << kept;
            PiecewiseSource failing(bytes, 5, kept);
            EXPECT_EQ(messageOfReading(failing), "source failed") << kept;
        }
    }
}

// A pipe's length is known only at its end. The readers that decode in file order then have the
// whole file read first, as those that decode from memory always do; either way the file reads
// as it does from a source of known length, a size its few bytes claim judged by its length.
TEST(StreamedCodecs, ASourceOfUnknownLengthReadsAsOneOfKnownLength) {
    for (const char* name :
         {"png_icc_exif_xmp.png", "jpeg_icc_exif_xmp.jpg", "webp_icc_exif_xmp.webp",
          "tiff_icc_xmp.tif", "avif_metadata.avif", "heic_metadata.heic"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = fixtureBytes(name);
        const PictureFile whole = fixture(name);
        PiecewiseSource pipe(bytes, 4096, SIZE_MAX, false);
        const PictureFile read = readPicture(pipe, FormatSet::all());
        EXPECT_EQ(read.format, whole.format);
        EXPECT_TRUE(std::ranges::equal(read.picture.pixelBytes(), whole.picture.pixelBytes()));
        EXPECT_EQ(read.metadata, whole.metadata);
    }
    for (const char* name :
         {"tall_claim.png", "wide_claim.png", "tall_claim.jpg", "huge_claim.webp"}) {
        const std::vector<std::uint8_t> bytes = fixtureBytes(name);
        PiecewiseSource known(bytes, 4096);
        PiecewiseSource pipe(bytes, 4096, SIZE_MAX, false);
        const std::string message = messageOfReading(known);
        EXPECT_FALSE(message.empty()) << name;
        EXPECT_EQ(messageOfReading(pipe), message) << name;
    }
}

// The animation control chunk and its frame count are found as libpng reads, whichever reads
// they fall into.
TEST(StreamedCodecs, AnAnimatedPngIsRefusedWhateverPiecesTheSourceGives) {
    std::vector<std::uint8_t> bytes = fixtureBytes("png_rgb.png");
    // acTL right after the header (two frames, played once): refused at its frame count,
    // before its checksum is read.
    const std::uint8_t control[] = {0, 0, 0, 8, 'a', 'c', 'T', 'L', 0, 0,
                                    0, 2, 0, 0, 0,   0,   0,   0,   0, 0};
    bytes.insert(bytes.begin() + 33, std::begin(control), std::end(control));
    const std::vector<std::uint8_t> oneFrame = fixtureBytes("apng_one_frame.png");
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
        PiecewiseSource source(bytes, piece);
        EXPECT_EQ(messageOfReading(source), kSeveralPicturesMessage) << piece;
        PiecewiseSource still(oneFrame, piece);
        EXPECT_EQ(messageOfReading(still), "") << piece;
    }
}

TEST(StreamedCodecs, EncodersHandTheSinkLargePiecesAndPassOnItsFailure) {
    const PictureFile file = noise(1000, 800);
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg}) {
        SCOPED_TRACE(int(format));
        const EncodeSettings settings{format, 100};
        MemoryByteSink whole;
        writePicture(file, settings, whole);
        ASSERT_GT(whole.bytes().size(), std::size_t{1} << 20);

        FillingSink roomy(SIZE_MAX);
        writePicture(file, settings, roomy);
        EXPECT_EQ(roomy.taken(), whole.bytes().size());
        // Pieces of about a megabyte: a handful of calls, not one for each row.
        EXPECT_LE(roomy.writes(), int(whole.bytes().size() >> 20) + 2);

        // A disk that fills up at the last piece: its own error, after it took the first ones.
        FillingSink full(whole.bytes().size() - 1);
        try {
            writePicture(file, settings, full);
            ADD_FAILURE() << "no error";
        } catch (const PictureFileError& error) {
            EXPECT_STREQ(error.what(), kWriteErrorMessage);
        }
        EXPECT_GT(full.taken(), 0u);
    }
}

}  // namespace
}  // namespace recolor
