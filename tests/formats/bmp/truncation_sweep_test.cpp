// Every fixture and every suite file, cut at many lengths: a cut file loads (a short file is
// no error) or fails with one of the user's messages, and what loads can be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/errors.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using testing::isUsersMessage;
using testing::readBytes;
using testing::readPictureBytes;
using testing::writeBytes;

// Every length through the headers and a small table, then an even spread to the end.
std::vector<std::size_t> cutLengths(std::size_t size) {
    std::vector<std::size_t> lengths;
    constexpr std::size_t kEveryByteUpTo = 160;
    constexpr std::size_t kSpreadCuts = 48;
    for (std::size_t n = 0; n < size && n <= kEveryByteUpTo; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t i = 1; i <= kSpreadCuts; ++i) {
        const std::size_t n = kEveryByteUpTo + (size - kEveryByteUpTo) * i / (kSpreadCuts + 1);
        if (n > kEveryByteUpTo && n < size) {
            lengths.push_back(n);
        }
    }
    return lengths;
}

void sweep(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::optional<Picture> whole;
    try {
        whole = readPictureBytes(bytes);
    } catch (const PictureFileError&) {
    }
    for (const std::size_t n : cutLengths(bytes.size())) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
        try {
            const Picture picture = readPictureBytes(cut);
            EXPECT_EQ(picture.empty(), n == 0) << name << " cut at " << n;
            if (whole && n > 0) {
                EXPECT_EQ(picture.width(), whole->width()) << name << " cut at " << n;
                EXPECT_EQ(picture.height(), whole->height()) << name << " cut at " << n;
                EXPECT_EQ(picture.format(), whole->format()) << name << " cut at " << n;
            }
            writeBytes(picture);
        } catch (const PictureFileError& error) {
            EXPECT_TRUE(isUsersMessage(error.what())) << name << " cut at " << n;
            if (n < 14) {
                EXPECT_STREQ(error.what(), kReadErrorMessage) << name << " cut at " << n;
            }
        }
    }
}

TEST(TruncationSweep, CutFixturesLoadOrFailWithAUsersMessage) {
    for (const auto& fixture : testing::variantFixtures()) {
        sweep(fixture.name, fixture.bytes);
    }
}

TEST(TruncationSweep, CutSuiteFilesLoadOrFailWithAUsersMessage) {
    const auto names = testing::suiteFiles();
    ASSERT_FALSE(names.empty()) << "no BMP Suite in " << testing::suiteFolder();
    for (const std::string& name : names) {
        sweep(name, testing::readFileBytes(testing::suiteFolder() + "/" + name));
    }
}

}  // namespace
}  // namespace recolor
