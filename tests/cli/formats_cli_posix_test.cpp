// recolor-cli with PNG, JPEG, WebP, AVIF and HEIC: which format each output gets, the options that
// steer the encoders, and refusals, run as the built program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "formats/any_picture.h"
#include "formats/coded_rows.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"
#include "text/final_stop.h"

namespace recolor {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

using testing::readBytes;
using testing::ScratchFolder;

const std::string kFixtures = RECOLOR_SOURCE_DIR "/tests/data/formats/";

struct MeasuredRun {
    int status = -1;
    std::string err;
    long peakKiB = 0;  // the child's peak resident size
};

// Runs recolor-cli with stderr caught in a file, and takes its peak memory from the system;
// with `fileSizeLimit`, no file it writes may grow past that many bytes.
MeasuredRun runCli(const std::vector<std::string>& arguments, const ScratchFolder& logs,
                   rlim_t fileSizeLimit = RLIM_INFINITY) {
    const std::string errPath = logs.file("stderr");
    std::vector<std::string> all{RECOLOR_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    MeasuredRun run;
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
        ::execv(RECOLOR_CLI_PATH, argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    const auto bytes = readBytes(errPath);
    run.err.assign(bytes.begin(), bytes.end());
    return run;
}

std::optional<PictureFormat> formatOfFile(const std::string& path) {
    const auto bytes = readBytes(path);
    return formatOfSignature({bytes.data(), std::min(bytes.size(), kSignatureBytes)});
}

class FormatsCli : public ::testing::Test {
  protected:
    ScratchFolder folder;
    ScratchFolder logs;
};

TEST_F(FormatsCli, TheOutputFormatFollowsTheOptionThenTheExtensionThenTheInput) {
    struct Case {
        std::vector<std::string> options;
        const char* input;
        const char* output;
        PictureFormat expected;
    };
    const Case cases[] = {
        {{}, "png_rgb.png", "out.JPG", PictureFormat::Jpeg},
        {{}, "png_rgb.png", "out.jpeg", PictureFormat::Jpeg},
        {{}, "jpeg_baseline.jpg", "out.Webp", PictureFormat::Webp},
        {{}, "webp_lossy.webp", "out.bmp", PictureFormat::Bmp},
        {{}, "jpeg_baseline.jpg", "out.png", PictureFormat::Png},
        {{"--format", "jpg"}, "jpeg_baseline.jpg", "out.txt", PictureFormat::Jpeg},
        {{}, "webp_alpha.webp", "out", PictureFormat::Webp},
        {{"--format", "png"}, "jpeg_baseline.jpg", "out.jpg", PictureFormat::Png},
        {{"--format=bmp"}, "png_rgba.png", "out.webp", PictureFormat::Bmp},
        {{}, "png_rgb.png", "out.tif", PictureFormat::Tiff},
        {{}, "png_rgba.png", "out.TIFF", PictureFormat::Tiff},
        {{"--format", "tif"}, "jpeg_baseline.jpg", "out.txt", PictureFormat::Tiff},
        {{}, "tiff_planes.tif", "out", PictureFormat::Tiff},
        {{}, "tiff_jpeg.tif", "out.png", PictureFormat::Png},
        {{}, "png_rgba.png", "out.avif", PictureFormat::Avif},
        {{}, "heic_alpha.heic", "out.png", PictureFormat::Png},
        {{}, "avif_10bit.avif", "out", PictureFormat::Avif},
        {{"--format", "avif"}, "heic_10bit.heic", "out.heif", PictureFormat::Avif},
    };
    for (const Case& c : cases) {
        const std::string output = folder.file(c.output);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--steps", "12", kFixtures + c.input, output});
        const MeasuredRun run = runCli(arguments, logs);
        ASSERT_EQ(run.status, 0) << c.input << " -> " << c.output << ": " << run.err;
        EXPECT_EQ(formatOfFile(output), c.expected) << c.input << " -> " << c.output;
        std::filesystem::remove(output);
    }
}

TEST_F(FormatsCli, ABatchWithAFormatGivesEveryNameThatFormatsExtension) {
    const std::string out = folder.file("out");
    std::filesystem::create_directory(out);
    const MeasuredRun run = runCli({"--format", "jpeg", "--output-dir", out,
                                    kFixtures + "png_rgb.png", kFixtures + "webp_lossy.webp"},
                                   logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::namesIn(out), (std::set<std::string>{"png_rgb.jpg", "webp_lossy.jpg"}));
    EXPECT_EQ(formatOfFile(out + "/webp_lossy.jpg"), PictureFormat::Jpeg);
}

TEST_F(FormatsCli, WebpStaysLosslessUnlessAQualityIsGivenAndTheQualityReachesTheEncoder) {
    struct Case {
        std::vector<std::string> options;
        const char* input;
        bool lossless;
    };
    const Case cases[] = {
        {{}, "webp_lossless.webp", true},
        {{"--quality", "80"}, "webp_lossless.webp", false},
        {{}, "png_rgb.png", false},
        {{"--lossless"}, "png_rgb.png", true},
        {{"--lossless", "--quality=50"}, "jpeg_baseline.jpg", true},
    };
    const std::string output = folder.file("out.webp");
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {kFixtures + c.input, output});
        const MeasuredRun run = runCli(arguments, logs);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(loadPicture(output, FormatSet::all()).lossless, c.lossless) << c.input;
    }
    // An AVIF output of a lossless WebP input is lossless (4:4:4 RGB) too, unless a quality
    // is given.
    const PictureFile webp = loadPicture(kFixtures + "webp_lossless.webp", FormatSet::all());
    for (const bool quality : {false, true}) {
        const std::string avif = folder.file("out.avif");
        std::vector<std::string> arguments{kFixtures + "webp_lossless.webp", avif};
        if (quality) arguments.insert(arguments.begin(), {"--quality", "50"});
        ASSERT_EQ(runCli(arguments, logs).status, 0);
        const PictureFile read = loadPicture(avif, FormatSet::all());
        EXPECT_EQ(std::ranges::equal(read.picture.pixelBytes(), webp.picture.pixelBytes()),
                  !quality);
    }

    const auto sizeAtQuality = [&](const std::string& quality) {
        const std::string jpeg = folder.file("q" + quality + ".jpg");
        runCli({"--quality", quality, kFixtures + "png_rgb.png", jpeg}, logs);
        return readBytes(jpeg).size();
    };
    EXPECT_LT(sizeAtQuality("10"), sizeAtQuality("95"));
}

TEST_F(FormatsCli, UnknownBytesAndHugeClaimsEndWithTheirMessageAndWriteNothing) {
    const std::string junk = folder.file("junk.png");
    testing::writeBytes(junk, {'G', 'I', 'F', '8', '9', 0, 0, 0});
    const std::string gif = folder.file("picture.gif");
    testing::writeBytes(gif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    // BMP holds any size, so that each claim meets its decoder's own checks.
    const std::string output = folder.file("out.bmp");

    const MeasuredRun small = runCli({kFixtures + "png_rgb.png", folder.file("small.png")}, logs);
    ASSERT_EQ(small.status, 0);

    const MeasuredRun unknown = runCli({junk, output}, logs);
    EXPECT_EQ(unknown.status, 1);
    // No format recognises it, so the BMP reader judges it as the window would: too short.
    EXPECT_EQ(unknown.err, withFinalStop(kReadErrorMessage) + "\n");
    const MeasuredRun named = runCli({gif, output}, logs);
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, withFinalStop(std::string("GIF") + kUnsupportedFormatSuffix) + "\n");

    // A WebP frame cannot claim more than 16384 x 16384, which is within the store limit; its
    // decoder must still fail without touching the memory it was promised. So must PNG claims
    // within the limit that a file of 69 bytes cannot hold: one pixel wide and 500 million
    // rows high (a row table alone would be 4 GB), and 100 million pixels wide at 16 bits; and
    // a progressive JPEG of a few hundred bytes claiming 25000 x 25000, and a TIFF file of
    // one Deflate strip claiming 20000 x 20000.
    const struct {
        const char* name;
        const char* message;  // none where the library's refusal may vary
    } claims[] = {
        // Streamed, being PNG and baseline JPEG beyond the store limit, and found too short for
        // their rows from the header.
        {"huge_claim.png", kReadErrorMessage},
        {"huge_claim.jpg", kReadErrorMessage},
        {"huge_claim.webp", nullptr},
        {"tall_claim.png", kReadErrorMessage},
        {"wide_claim.png", kReadErrorMessage},
        {"tall_claim.jpg", kReadErrorMessage},
        {"tiff_huge_claim.tif", kOutOfMemoryMessage},
        {"tiff_tall_claim.tif", nullptr},
        {"huge_claim.avif", kOutOfMemoryMessage},
        {"huge_claim.heic", kOutOfMemoryMessage},
    };
    for (const auto& claim : claims) {
        const MeasuredRun huge = runCli({kFixtures + claim.name, output}, logs);
        EXPECT_EQ(huge.status, 1) << claim.name;
        if (claim.message != nullptr) {
            EXPECT_EQ(huge.err, withFinalStop(claim.message) + "\n") << claim.name;
        }
        // AddressSanitizer writes the shadow of every allocation, an eighth of its size, so
        // there a claim the reader takes as far as allocating the picture (one TIFF strip of
        // 1.2 GB) touches 150 MB that the program itself never does.
        if (!kUnderAddressSanitizer) {
            EXPECT_LT(huge.peakKiB, small.peakKiB + 4096) << claim.name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(output));
}

// A file converted in spite of what libjpeg warned of: the warning on stderr, alone for one
// file, after the input's name in a batch, in the inputs' order like failures, and the exit
// status 0.
TEST_F(FormatsCli, AJpegReadWholeWithAWarningIsConvertedAndTheWarningShown) {
    const auto warned = [](const char* words) {
        return withFinalStop(std::string(kJpegWarningPrefix) + words);
    };
    const std::string output = folder.file("out.png");
    const MeasuredRun single = runCli({kFixtures + "jpeg_no_end.jpg", output}, logs);
    EXPECT_EQ(single.status, 0);
    EXPECT_EQ(single.err, warned("Premature end of JPEG file") + "\n");
    EXPECT_EQ(formatOfFile(output), PictureFormat::Png);

    const std::string out = folder.file("out");
    const std::string extraneous = kFixtures + "jpeg_extraneous.jpg";
    const std::string exifShort = kFixtures + "jpeg_exif_short.jpg";
    const MeasuredRun batch = runCli({"--jobs", "3", "--output-dir", out, extraneous,
                                      kFixtures + "jpeg_baseline.jpg", exifShort},
                                     logs);
    EXPECT_EQ(batch.status, 0);
    EXPECT_EQ(batch.err, extraneous + ": " +
                             warned("Corrupt JPEG data: 3 extraneous bytes before marker 0xc0") +
                             "\n" + exifShort + ": " +
                             warned("Corrupt JPEG data: 10 extraneous bytes before marker 0xe0") +
                             "\n");
    EXPECT_EQ(testing::namesIn(out).size(), 3U);
}

// The fixture with the byte at `mark`'s offset plus `step` replaced by `value` (or, with
// `flip`, inverted): damage that each library itself refuses.
std::vector<std::uint8_t> damaged(const char* name, std::string_view mark, std::size_t step,
                                  std::uint8_t value, bool flip = false) {
    std::vector<std::uint8_t> bytes = testing::readBytes(kFixtures + name);
    const auto found = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end(),
                                   [](std::uint8_t b, char m) { return b == std::uint8_t(m); });
    const std::size_t at = std::size_t(found - bytes.begin()) + step;
    if (found == bytes.end() || at >= bytes.size()) return {};
    bytes[at] = flip ? std::uint8_t(~bytes[at]) : value;
    return bytes;
}

// A file its format's library refuses is named by the format, with the library's own reason;
// the BMP reader's refusals stay the window's (see recolor_cli_test). The earlier output stays.
TEST_F(FormatsCli, AFileItsLibraryRefusesIsNamedByFormatWithTheLibrarysReason) {
    const std::vector<std::uint8_t> pngBytes = testing::readBytes(kFixtures + "png_rgb.png");
    constexpr std::string_view kIdat = "IDAT";
    const auto idat = std::search(pngBytes.begin(), pngBytes.end(), kIdat.begin(), kIdat.end());
    const std::size_t idatLength = std::size_t(idat[-2]) << 8 | idat[-1];
    const struct {
        const char* title;
        std::vector<std::uint8_t> bytes;
        const char* reason;  // words of the library's text
    } cases[] = {
        {"PNG", damaged("png_rgb.png", "IDAT", 4 + idatLength, 0, true), "CRC error"},
        // The sample precision of the frame header.
        {"JPEG", damaged("jpeg_baseline.jpg", "\xFF\xC0", 4, 7), "precision 7"},
        // The lossless bitstream's signature byte.
        {"WebP", damaged("webp_lossless.webp", "VP8L", 8, 0), "bitstream error"},
        // A first directory of no entries.
        {"TIFF", {'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "TIFF directory"},
        {"AVIF", damaged("avif_420.avif", "pitm", 3, 'x'), "Primary item not specified"},
        {"HEIC", damaged("heic_8bit.heic", "pitm", 3, 'x'), "No 'pitm' box"},
    };
    const std::string output = folder.file("out.bmp");
    const std::vector<std::uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    testing::writeBytes(output, earlier);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_FALSE(c.bytes.empty());
        const std::string input = folder.file("damaged");
        testing::writeBytes(input, c.bytes);
        const MeasuredRun run = runCli({input, output}, logs);
        EXPECT_EQ(run.status, 1);
        const std::string prefix = std::string(c.title) + kUndecodableInfix;
        EXPECT_TRUE(run.err.starts_with(prefix)) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(testing::readBytes(output), earlier);
    }
}

TEST_F(FormatsCli, APictureTheFormatCannotHoldLeavesTheEarlierFileAsItWas) {
    // WebP holds at most 16383 pixels a side.
    const std::string wide = folder.file("wide.bmp");
    testing::saveBmpFile(Picture::create(16384, 1, PixelFormat{24, {}}), wide);
    const std::string output = folder.file("out.webp");
    testing::writeBytes(output, {'o', 'l', 'd'});

    const MeasuredRun run = runCli({wide, output}, logs);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        withFinalStop(std::string("WebP") + kSideLimitInfix + "16383" + kSideLimitSuffix) + "\n");
    EXPECT_EQ(readBytes(output), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"out.webp", "wide.bmp"}));
}

// A file of a megabyte or more is streamed, its output written as its rows are read: a disk
// that fills part-way leaves the earlier output as it was and no temporary.
TEST_F(FormatsCli, AStreamedWriteStoppedPartWayLeavesTheEarlierFile) {
    PictureFile noise;
    noise.picture = decodeTarget(700, 520, false);
    const RowsFromTop rows = writableRowsFromTop(noise.picture);
    std::uint32_t seed = 1;
    for (std::uint32_t y = 0; y < 520; ++y) {
        for (std::uint32_t x = 0; x < 700 * 3; ++x) {
            seed = seed * 1103515245U + 12345U;
            rows.row(y)[x] = static_cast<std::uint8_t>(seed >> 16);
        }
    }
    const std::string input = folder.file("in.png");
    savePicture(noise, {PictureFormat::Png}, input);
    ASSERT_GE(std::filesystem::file_size(input), std::uintmax_t{1} << 20);
    const std::string output = folder.file("out.png");
    testing::writeBytes(output, {'o', 'l', 'd'});

    const MeasuredRun run = runCli({input, output}, logs, 256 * 1024);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, withFinalStop(kWriteErrorMessage) + "\n");
    EXPECT_EQ(readBytes(output), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"in.png", "out.png"}));
}

// A flat picture of 12 megapixels, 38 MB of pixels held whole, takes a few kilobytes as PNG:
// converted, it is streamed all the same, and never held. So is a BMP file of it, its rows read
// from the file's end, a TIFF file of it, a strip at a time, and a BMP file written of it by
// offset; into a device, which takes its bytes in order only, the BMP file is written whole.
TEST_F(FormatsCli, AFlatPictureIsStreamedInMemoryThatIsNotItsSize) {
    PictureFile flat;
    flat.picture = decodeTarget(4096, 3072, false);
    const std::string png = folder.file("flat.png");
    savePicture(flat, {PictureFormat::Png}, png);
    ASSERT_LT(std::filesystem::file_size(png), std::uintmax_t{1} << 20);
    const std::string bmp = folder.file("flat.bmp");
    savePicture(flat, {PictureFormat::Bmp}, bmp);
    const std::string tiff = folder.file("flat.tif");
    savePicture(flat, {PictureFormat::Tiff}, tiff);
    const MeasuredRun small = runCli({kFixtures + "png_rgb.png", folder.file("small.png")}, logs);
    ASSERT_EQ(small.status, 0);

    const struct {
        std::string input;
        std::string output;
        bool streamed;
    } cases[] = {
        {png, folder.file("out.png"), true},
        {bmp, folder.file("out.png"), true},
        {tiff, folder.file("out.png"), true},
        {png, folder.file("out.bmp"), true},
        {png, "/dev/null", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{c.input, c.output};
        if (!c.streamed) arguments.insert(arguments.begin(), {"--format", "bmp"});
        const MeasuredRun run = runCli(arguments, logs);
        EXPECT_EQ(run.status, 0) << c.input << " " << c.output << run.err;
        if (!kUnderAddressSanitizer && c.streamed) {
            EXPECT_LT(run.peakKiB, small.peakKiB + 24 * 1024) << c.input << " " << c.output;
        }
        if (c.streamed) {
            EXPECT_EQ(loadPicture(c.output, FormatSet::all()).picture.width(), 4096);
        }
    }
}

TEST_F(FormatsCli, SideAndPixelLimitsAreJudgedFromTheHeaderBeforeDecoding) {
    const auto sideMessage = [](const char* format, const char* side) {
        return withFinalStop(format + std::string(kSideLimitInfix) + side + kSideLimitSuffix) +
               "\n";
    };
    const auto pixelsMessage = [](const char* most) {
        return withFinalStop(kTooManyPixelsPrefix + std::string(most) + kTooManyPixelsSuffix) +
               "\n";
    };
    // 25000 x 25000 in a few hundred bytes: the side check speaks before the decoder would
    // find the file too short for its blocks.
    const std::string claim = kFixtures + "tall_claim.jpg";
    const struct {
        std::vector<std::string> arguments;
        std::string message;  // empty for success
    } cases[] = {
        {{claim, "out.webp"}, sideMessage("WebP", "16383")},
        {{"--format", "webp", claim, "out.jpg"}, sideMessage("WebP", "16383")},
        {{"--max-pixels", "624999999", claim, "out.bmp"}, pixelsMessage("624999999")},
        // The input's own format when neither --format nor the extension names one.
        {{"--max-pixels=100", kFixtures + "png_rgb.png", "out"}, pixelsMessage("100")},
        {{"--max-pixels=100000", kFixtures + "png_rgb.png", "out"}, ""},
        {{"--max-pixels=767", kFixtures + "tiff_lzw.tif", "out.tif"}, pixelsMessage("767")},
        {{"--max-pixels=768", kFixtures + "tiff_lzw.tif", "out.tiff"}, ""},
        {{kFixtures + "tiff_huge_claim.tif", "out.jpg"}, sideMessage("JPEG", "65500")},
        {{"--max-pixels=767", kFixtures + "avif_alpha.avif", "out.png"}, pixelsMessage("767")},
        {{"--max-pixels=767", kFixtures + "heic_alpha.heic", "out.png"}, pixelsMessage("767")},
        {{"--max-pixels=768", kFixtures + "heic_alpha.heic", "out.avif"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.back() = folder.file(arguments.back());
        const MeasuredRun run = runCli(arguments, logs);
        EXPECT_EQ(run.status, c.message.empty() ? 0 : 1) << arguments.front();
        EXPECT_EQ(run.err, c.message) << arguments.front();
        EXPECT_EQ(std::filesystem::exists(arguments.back()), c.message.empty());
    }
}

TEST_F(FormatsCli, HeicIsReadButNeverWritten) {
    const std::string output = folder.file("out.heic");
    const MeasuredRun named = runCli({kFixtures + "png_rgb.png", output}, logs);
    EXPECT_EQ(named.status, 2);
    EXPECT_NE(named.err.find("HEIC, which recolor-cli reads but does not write; it writes .bmp, "
                             ".png, .jpg, .jpeg, .webp, .tif, .tiff, .avif"),
              std::string::npos)
        << named.err;
    const MeasuredRun asked = runCli({"--format", "heic", kFixtures + "png_rgb.png", output}, logs);
    EXPECT_EQ(asked.status, 2);
    EXPECT_NE(
        asked.err.find(
            "--format takes bmp, png, jpeg, webp, tiff, avif (jpg for jpeg, tif for tiff): heic"),
        std::string::npos)
        << asked.err;
    EXPECT_FALSE(std::filesystem::exists(output));

    // In place a file keeps its format, which for HEIC cannot be written: that file fails and
    // stays as it was.
    const std::string photo = folder.file("photo.heic");
    std::filesystem::copy_file(kFixtures + "heic_8bit.heic", photo);
    const MeasuredRun inPlace = runCli({"--in-place", "--quiet", photo}, logs);
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_NE(inPlace.err.find(std::string("HEIC") + kUnwritableFormatSuffix), std::string::npos)
        << inPlace.err;
    EXPECT_EQ(readBytes(photo), readBytes(kFixtures + "heic_8bit.heic"));
}

TEST(FormatOptions, QualityFormatAndLosslessAreCheckedAsTheyAreRead) {
    using cli::parseOptions;
    using cli::UsageError;
    const cli::Options options = parseOptions(
        {"--format", "webp", "--quality", "1", "--quality=100", "--lossless", "a", "b"});
    EXPECT_EQ(options.format, PictureFormat::Webp);
    EXPECT_EQ(options.quality, 100);
    EXPECT_TRUE(options.lossless);
    EXPECT_EQ(options.maxPixels, 0u);
    EXPECT_EQ(parseOptions({"--max-pixels", "4000000", "a", "b"}).maxPixels, 4000000u);
    EXPECT_EQ(parseOptions({"--format", "tif", "a", "b"}).format, PictureFormat::Tiff);
    EXPECT_EQ(parseOptions({"--format", "tiff", "a", "b"}).format, PictureFormat::Tiff);
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--quality", "0"},
                                                                 {"--quality", "101"},
                                                                 {"--quality", "9x"},
                                                                 {"--quality="},
                                                                 {"--quality", "-5"},
                                                                 {"--quality", " 5"},
                                                                 {"--quality", "1e2"},
                                                                 {"--format", "gif"},
                                                                 {"--format", "JPG"},
                                                                 {"--format", "TIF"},
                                                                 {"--format", "heic"},
                                                                 {"--max-pixels", "0"},
                                                                 {"--max-pixels", "-1"},
                                                                 {"--max-pixels", "1e6"},
                                                                 {"--lossless=yes"}}) {
        std::vector<std::string> arguments = bad;
        arguments.insert(arguments.end(), {"a", "b"});
        EXPECT_THROW(parseOptions(arguments), UsageError) << bad.back();
    }
}

}  // namespace
}  // namespace recolor
