/*
 * Runs the recolor-cli program through testing::runCli and checks its exit status, its standard
 * error and the files it writes against what the library's own conversion produces. Each test
 * builds argument lists, runs the program once per case, and compares either bytes on disk or
 * exact message text. In these expectations, status 0 is success, 1 is a bad number or a failed
 * file, and 2 is a usage error. Output goes to one scratch folder and logs to another, so an empty
 * first folder shows that nothing was written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_program.h"
#include "convert/channel_rules.h"
#include "convert/conversion_pass.h"
#include "convert/filter_settings.h"
#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/format_errors.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"
#include "text/final_stop.h"

namespace recolor {
namespace {

using testing::ProgramRun;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// Every test reads this one sample file, and expectedBytes assumes it is a BMP that loads without
// error.
const std::string kSamplePath = RECOLOR_SAMPLE_PATH;

// Each test gets fresh scratch folders from these members, so files left by one test never reach
// another.
class RecolorCliTest : public ::testing::Test {
  protected:
    ProgramRun run(const std::vector<std::string>& arguments) {
        // The logs folder is passed separately, so whatever runCli keeps there does not show in
        // folder.names().
        return testing::runCli(arguments, logs.path());
    }

    // What the window would save after these conversions of the sample photograph.
    static std::vector<std::uint8_t> expectedBytes(const FilterSettings& settings,
                                                   const std::string& steps) {
        PictureFile file = testing::loadBmpFile(kSamplePath);
        // Steps apply left to right to the same picture, so "12" and "21" give different bytes.
        // Any character other than '1' picks the additive tables, which holds only because the
        // program refuses other digits with status 2.
        for (const char step : steps) {
            convertPicture(file.picture,
                           step == '1' ? multiplyTables(settings) : additiveTables(settings));
        }
        MemoryByteSink sink;
        writeBmp(file, sink);
        return sink.take();
    }

    // The name may include a subfolder, as in "in/broken.bmp".
    std::string file(const std::string& name) const { return folder.file(name); }

    ScratchFolder folder;
    ScratchFolder logs;
};

TEST_F(RecolorCliTest, WithoutStepsThePictureIsWrittenBackUnchanged) {
    const auto sample = readBytes(kSamplePath);
    // Leaving --steps out and giving it an empty value must both copy the sample byte for byte.
    for (const std::vector<std::string>& steps :
         {std::vector<std::string>{}, std::vector<std::string>{"--steps", ""}}) {
        auto arguments = steps;
        arguments.insert(arguments.end(), {kSamplePath, file("copy")});
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readBytes(file("copy")), sample);
    }
}

TEST_F(RecolorCliTest, ConvertsExactlyAsTheWindowsConversionsDo) {
    // The defaults cases pass no settings options, so these are the values the program uses when
    // none are given.
    const FilterSettings defaults{255, 0, 0, 0, 255, 255, 50};
    const FilterSettings chosen{200, 16, -3, 10, 20, 300, 70};
    // These texts test the number parser: "0x10" reads as 16, "$A" as 10 and " 70" as 70. Both hex
    // prefixes and a leading space are therefore accepted, or the bytes would not match chosen.
    const std::vector<std::string> chosenTexts{"--multiply", "200, 0x10,-3",   "--overlay",
                                               "$A,20,300",  "--transparency", " 70"};
    // Above 100 the transparency counts as 100, which leaves the picture as it is.
    const FilterSettings capped{255, 0, 0, 0, 0, 0, 100};
    // "0x96" is 150, which is above 100 and so acts as 100.
    const std::vector<std::string> cappedTexts{"--overlay", "0,0,0", "--transparency", "0x96"};
    const struct {
        std::vector<std::string> settingsOptions;
        FilterSettings settings;
        std::string steps;
    } cases[] = {
        {{}, defaults, "1"},         {{}, defaults, "2"},         {{}, defaults, "12"},
        {chosenTexts, chosen, "12"}, {chosenTexts, chosen, "21"}, {chosenTexts, chosen, "2211"},
        {cappedTexts, capped, "2"},
    };
    // Starts empty, so the first case only has to write something. Each later case must differ
    // from the one before it, which catches an option that is parsed but has no effect.
    std::vector<std::uint8_t> previous;
    for (const auto& c : cases) {
        auto arguments = c.settingsOptions;
        arguments.insert(arguments.end(), {"--steps", c.steps, kSamplePath, file("out.bmp")});
        const ProgramRun result = run(arguments);
        ASSERT_EQ(result.status, 0) << c.steps << ": " << result.err;
        const auto written = readBytes(file("out.bmp"));
        EXPECT_EQ(written, expectedBytes(c.settings, c.steps)) << c.steps;
        EXPECT_NE(written, previous) << "steps " << c.steps << " changed nothing new";
        previous = written;
    }
}

TEST_F(RecolorCliTest, ABadNumberIsReportedAsTheWindowDoesAndNothingIsWritten) {
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--multiply", "100,abc,0x"}, "''abc'' は整数ではありません."},
        {{"--transparency", "12 "}, "''12 '' は整数ではありません."},
        {{"--overlay", "0,,0"}, "'''' は整数ではありません."},
        {{"--multiply", "2147483648,0,0"}, "''2147483648'' は整数ではありません."},
    };
    // Only the first bad field is reported: in "100,abc,0x" the "0x" after it never appears. A
    // trailing space fails even though a leading one passes, an empty field fails, and 2147483648
    // fails as one past the largest 32-bit signed int.
    for (const auto& c : cases) {
        auto arguments = c.options;
        arguments.insert(arguments.end(), {"--steps", "1", kSamplePath, file("out.bmp")});
        const ProgramRun result = run(arguments);
        // Status 1, not the usage status 2, and the empty folder shows the failure comes before
        // the output is created.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_TRUE(folder.names().empty());
    }
}

TEST_F(RecolorCliTest, FileFailuresShowTheErrorBoxText) {
    const std::string missing = file("missing.bmp");
    // With no steps given, the input is still opened first, and the message carries its full path.
    ProgramRun result = run({missing, file("out.bmp")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "ファイル " + missing + " は開けません。 指定されたファイルが見つかりません。 \n");

    // The missing subfolder makes the output path impossible to create while the input stays
    // valid.
    const std::string unwritable = file("no folder/out.bmp");
    result = run({kSamplePath, unwritable});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ファイル \"" + unwritable +
                              "\" を作成できません。指定されたパスが見つかりません。.\n");

    // 64 bytes of 'G' have no BMP header. Only this input remains afterward, so no partial output
    // is left behind.
    writeBytes(file("not.bmp"), std::vector<std::uint8_t>(64, 'G'));
    result = run({file("not.bmp"), file("out.bmp")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ビットマップ画像が無効です.\n");
    EXPECT_EQ(folder.names(), std::set<std::string>{"not.bmp"});
}

TEST_F(RecolorCliTest, ABatchGoesOnPastAFailingFile) {
    // The inputs mix two good copies of the sample with a three-byte cut BMP and a TIFF fixture
    // whose header claims too much. "last" has no extension and must still be read.
    std::filesystem::create_directory(folder.path() / "in");
    std::filesystem::create_directory(folder.path() / "out");
    std::filesystem::copy_file(kSamplePath, folder.path() / "in" / "first.bmp");
    writeBytes(file("in/broken.bmp"), {'B', 'M', 1});
    std::filesystem::copy_file(std::string(RECOLOR_TEST_DATA_DIR) + "/formats/tiff_huge_claim.tif",
                               folder.path() / "in" / "huge.tif");
    std::filesystem::copy_file(kSamplePath, folder.path() / "in" / "last");

    // With --output-dir each output keeps its input's file name.
    const ProgramRun result =
        run({"--steps", "2", "--output-dir", file("out"), file("in/first.bmp"),
             file("in/broken.bmp"), file("in/huge.tif"), file("in/last")});

    // One failing file makes the whole run exit 1, even though the other files were written.
    EXPECT_EQ(result.status, 1);
    // One line a failure, the out-of-memory message's line break escaped; a build without the
    // TIFF codec names the format instead.
    const std::string hugeFailure =
        testing::everyFormatBuilt() ? "システム エラー。コード: 8。\\r\\nこのコマンドを実行するのに"
                                      "十分な記憶域がありません。."
                                    : withFinalStop(std::string("TIFF") + kBmpOnlyBuildSuffix);
    // Failures appear in input order, each prefixed by its path.
    EXPECT_EQ(result.err, file("in/broken.bmp") + ": ストリームからの読み取りエラー.\n" +
                              file("in/huge.tif") + ": " + hugeFailure + "\n");
    EXPECT_EQ(result.out, "");  // progress only on a terminal
    // Both good inputs are the same sample, so with the default settings and step 2 each must give
    // these bytes.
    const auto expected = expectedBytes({255, 0, 0, 0, 255, 255, 50}, "2");
    EXPECT_EQ(testing::namesIn(folder.path() / "out"),
              (std::set<std::string>{"first.bmp", "last"}));
    EXPECT_EQ(readBytes(file("out/first.bmp")), expected);
    EXPECT_EQ(readBytes(file("out/last")), expected);
}

TEST_F(RecolorCliTest, HelpVersionAndUsageErrors) {
    ProgramRun result;
    for (const char* version : {"--version", "-V"}) {
        result = run({version});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "recolor-cli 1.0.0.0\n");
    }

    result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--output-dir DIR"), std::string::npos);
    EXPECT_EQ(result.err, "");

    // No arguments, an unknown step digit and a setting with two values instead of three all give
    // status 2 and the usage line on standard error.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{},
          {"--steps", "3", kSamplePath, file("out.bmp")},
          {"--multiply", "1,2", kSamplePath, file("out.bmp")}}) {
        result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage: recolor-cli"), std::string::npos) << result.err;
    }
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(RecolorCliTest, WhatWouldBeIgnoredOrGuessedIsAUsageError) {
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"--multiply", "1,2,3"}, "--multiply does nothing without --steps (step 1 multiplies"},
        {{"--overlay", "1,2,3", "--steps", ""}, "--overlay does nothing without --steps (step 2"},
        {{"--transparency", "10"}, "--transparency does nothing without --steps (step 2"},
    };
    // A settings option that no given step uses would change nothing, so it is refused. An empty
    // --steps counts as no steps.
    for (const auto& c : cases) {
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {kSamplePath, file("out.bmp")});
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    // The refusal lists every extension this build can write, so the expected list depends on
    // which codecs were built.
    const std::string writtenList = testing::everyFormatBuilt()
                                        ? "(.bmp, .png, .jpg, .jpeg, .webp, .tif, .tiff, .avif)"
                                        : "(.bmp)";
    // An unknown extension, an extra trailing suffix and a bare trailing dot are each refused
    // rather than guessed.
    for (const char* name : {"out.gif", "out.bmp.part", "out."}) {
        const ProgramRun result = run({kSamplePath, file(name)});
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_NE(result.err.find(writtenList), std::string::npos) << result.err;
    }
    EXPECT_TRUE(folder.names().empty());
    // In this build a format named by --format or by the output's extension is refused, in batch
    // mode with --output-dir too.
    if (!testing::everyFormatBuilt()) {
        // What the full build would write is refused by name, and nothing is written.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--format", "jpg", kSamplePath, file("out.tiff")},
              {kSamplePath, file("out.png")},
              {"--steps", "1", "--format", "webp", "--output-dir", file("o"), kSamplePath}}) {
            const ProgramRun result = run(arguments);
            EXPECT_EQ(result.status, 2) << result.err;
            EXPECT_NE(result.err.find(kBmpOnlyBuildSuffix), std::string::npos) << result.err;
        }
        EXPECT_TRUE(folder.names().empty());
    }

    // --format says what to write, whatever the name; "jpg" is JPEG.
    if (testing::everyFormatBuilt()) {
        const ProgramRun result = run({"--format", "jpg", kSamplePath, file("out.tiff")});
        EXPECT_EQ(result.status, 0) << result.err;
        const auto written = readBytes(file("out.tiff"));
        // Only the first two bytes are checked: 0xFF 0xD8 begins every JPEG file, so the .tiff
        // name did not decide the format.
        ASSERT_GE(written.size(), 2u);
        EXPECT_EQ(written[0], 0xFF);
        EXPECT_EQ(written[1], 0xD8);
    }
    // No extension, or only a hidden file's dot, keeps the input's format.
    for (const char* name : {"plain", ".hidden"}) {
        const ProgramRun result = run({kSamplePath, file(name)});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readBytes(file(name)), readBytes(kSamplePath)) << name;
    }
}

}  // namespace
}  // namespace recolor
