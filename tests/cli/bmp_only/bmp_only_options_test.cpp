// recolor-cli with the BMP codec alone (the Windows build): a format it cannot write, named by
// --format or by OUTPUT's extension, is refused by name before any file is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "formats/format_errors.h"

namespace recolor::cli {
namespace {

std::string usageMessage(const std::vector<std::string>& arguments) {
    try {
        parseOptions(arguments);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(BmpOnlyOptions, AFormatWithoutItsCodecIsRefusedByName) {
    const struct {
        std::vector<std::string> arguments;
        const char* title;
    } cases[] = {
        {{"--format", "png", "in.bmp", "out.bmp"}, "PNG"},
        {{"--format=jpg", "in.bmp", "out"}, "JPEG"},
        {{"--format", "tif", "--output-dir", "out", "in.bmp"}, "TIFF"},
        {{"--format", "avif", "-", "-"}, "AVIF"},
        {{"in.bmp", "out.png"}, "PNG"},
        {{"in.bmp", "out.WEBP"}, "WebP"},
        {{"in.bmp", "out.jpeg"}, "JPEG"},
        // Read only in the full build, and not even that here.
        {{"in.bmp", "out.heic"}, "HEIC"},
        {{"--format", "heic", "in.bmp", "out.bmp"}, "HEIC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usageMessage(c.arguments), std::string(c.title) + kBmpOnlyBuildSuffix)
            << c.arguments.front();
    }
}

TEST(BmpOnlyOptions, BmpAndUnknownNamesAreJudgedAsInTheFullBuild) {
    EXPECT_EQ(usageMessage({"--format", "bmp", "in.png", "out.png"}), "(accepted)");
    EXPECT_EQ(usageMessage({"in.bmp", "out.BMP"}), "(accepted)");
    EXPECT_EQ(usageMessage({"in.bmp", "out"}), "(accepted)");
    EXPECT_EQ(usageMessage({"--format", "gif", "in.bmp", "out.bmp"}),
              "--format takes bmp (jpg for jpeg, tif for tiff): gif");
    EXPECT_EQ(usageMessage({"in.bmp", "out.gif"}),
              "OUTPUT out.gif has an extension recolor-cli does not write (.bmp); give --format "
              "to write it anyway");
}

}  // namespace
}  // namespace recolor::cli
