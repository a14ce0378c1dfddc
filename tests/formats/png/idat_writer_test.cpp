// The PNG encoder filters rows and compresses them on two threads, yet its files must stay byte
// for byte what libpng writes alone with its adaptive filters at the same level: no user's file
// grows or changes by the speed-up. Compared here against libpng itself, over the shapes that
// change libpng's choices (one row, one column, small streams with a narrower window, rows of
// 32 KiB and more, pictures large enough for the second thread) and the three row layouts.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/png/png_codec.h"
#include "picture/errors.h"

namespace recolor {
namespace {

void appendTo(png_structp png, png_bytep bytes, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + length);
}

// libpng writing the rows itself, as the encoder did before it took over the picture data.
std::vector<std::uint8_t> libpngFile(const EncoderRows& rows) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> table(rows.height);
    for (std::uint32_t y = 0; y < rows.height; ++y) table[y] = const_cast<png_bytep>(rows.row(y));
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, appendTo, nullptr);
        png_set_IHDR(png, info, rows.width, rows.height, 8,
                     rows.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 2);
        png_write_info(png, info);
        png_set_bgr(png);
        if (rows.bytesPerPixel == 4 && !rows.alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
        png_write_image(png, table.data());
        png_write_end(png, nullptr);
    } else {
        out.clear();
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

enum class Content { Noise, Gradient, Flat, HalfNoise };

std::vector<std::uint8_t> pixels(std::uint32_t width, std::uint32_t height, int bytesPerPixel,
                                 Content content) {
    std::vector<std::uint8_t> bytes(std::size_t{width} * height * bytesPerPixel);
    std::mt19937 random(width * 31 + height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < bytesPerPixel; ++c) {
                std::uint8_t& v = bytes[(std::size_t{y} * width + x) * bytesPerPixel + c];
                const bool noisy =
                    content == Content::Noise || (content == Content::HalfNoise && x < width / 2);
                if (noisy) {
                    v = static_cast<std::uint8_t>(random() >> 7);
                } else if (content == Content::Gradient) {
                    v = static_cast<std::uint8_t>((x * (c + 1) + y * 3) / 4);
                } else {
                    v = static_cast<std::uint8_t>(40 * c + 7);
                }
            }
        }
    }
    return bytes;
}

TEST(PngPictureData, IsByteForByteWhatLibpngWritesAlone) {
    struct Shape {
        std::uint32_t width, height;
    };
    const Shape shapes[] = {{1, 1},   {1, 9},   {9, 1},     {2, 2},    {13, 5},
                            {50, 40}, {64, 64}, {12000, 3}, {700, 520}};
    struct Layout {
        int bytesPerPixel;
        bool alpha;
    };
    const Layout layouts[] = {{3, false}, {4, false}, {4, true}};
    const Content contents[] = {Content::Noise, Content::Gradient, Content::Flat,
                                Content::HalfNoise};
    for (const Shape& shape : shapes) {
        for (const Layout& layout : layouts) {
            for (const Content content : contents) {
                const auto bytes = pixels(shape.width, shape.height, layout.bytesPerPixel, content);
                EncoderRows rows;
                rows.top = bytes.data();
                rows.stride = std::ptrdiff_t(shape.width) * layout.bytesPerPixel;
                rows.bytesPerPixel = layout.bytesPerPixel;
                rows.alpha = layout.alpha;
                rows.width = shape.width;
                rows.height = shape.height;
                const auto expected = libpngFile(rows);
                ASSERT_FALSE(expected.empty());
                MemoryByteSink encoded;
                encodePng(rows, {}, {PictureFormat::Png}, encoded);
                EXPECT_EQ(encoded.bytes(), expected)
                    << shape.width << " x " << shape.height << ", " << layout.bytesPerPixel
                    << " bytes a pixel, alpha " << layout.alpha << ", content "
                    << static_cast<int>(content);
            }
        }
    }
}

// Takes `capacity` bytes, then fails as a full disk does.
class FillingSink final : public ByteSink {
  public:
    explicit FillingSink(std::size_t capacity) : capacity_(capacity) {}
    void write(std::span<const std::uint8_t> bytes) override {
        if (taken_ + bytes.size() > capacity_) throw PictureFileError("disk full");
        taken_ += bytes.size();
    }

  private:
    std::size_t capacity_;
    std::size_t taken_ = 0;
};

// The second thread's failure reaches the caller as the sink's own, wherever it happens, and
// the encoder neither hangs nor goes on.
TEST(PngPictureData, ASinkFailingOnTheSecondThreadIsTheCallersFailure) {
    PictureFile file;
    file.format = PictureFormat::Png;
    file.picture = decodeTarget(1500, 900, false);
    const RowsFromTop rows = writableRowsFromTop(file.picture);
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < 900; ++y) {
        for (int x = 0; x < 1500 * 3; ++x) rows.row(y)[x] = static_cast<std::uint8_t>(random());
    }
    MemoryByteSink whole;
    writePicture(file, {PictureFormat::Png}, whole);
    const std::size_t size = whole.bytes().size();
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{100}, size / 2, size - 1}) {
        FillingSink sink(capacity);
        try {
            writePicture(file, {PictureFormat::Png}, sink);
            ADD_FAILURE() << "capacity " << capacity;
        } catch (const PictureFileError& error) {
            EXPECT_STREQ(error.what(), "disk full") << capacity;
        }
    }
}

}  // namespace
}  // namespace recolor
