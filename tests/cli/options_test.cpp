#include "cli/options.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli_program.h"
#include "formats/format_errors.h"

namespace recolor::cli {
namespace {

using Arguments = std::vector<std::string>;
using Texts = std::vector<std::u16string>;

// In the settings read's order: multiply, overlay, transparency.
Texts fieldsOf(const Options& options) {
    const SettingsFieldTexts f = fieldTexts(options);
    return {f.multiplyRed,  f.multiplyGreen, f.multiplyBlue, f.overlayRed,
            f.overlayGreen, f.overlayBlue,   f.transparency};
}

TEST(CliOptions, DefaultsAreTheWindowsFieldTexts) {
    const Options options = parseOptions({"in.bmp", "out.bmp"});
    EXPECT_EQ(options.mode, Options::Mode::Single);
    EXPECT_EQ(options.inputs, Arguments{"in.bmp"});
    EXPECT_EQ(options.output, "out.bmp");
    EXPECT_EQ(options.steps, "");
    EXPECT_EQ(options.jobs, 0u);  // one per processor
    EXPECT_FALSE(options.quiet);
    EXPECT_EQ(fieldsOf(options), (Texts{u"255", u"0", u"0", u"0", u"255", u"255", u"50"}));
}

TEST(CliOptions, EveryOptionInBothFormsAndTheLastRepeatWins) {
    const Options options =
        parseOptions({"--multiply", " 12,$FF,-3", "--overlay=0x10,,１２", "--transparency", "150",
                      "--steps", "1", "--steps=21", "--jobs", "256", "--quiet", "--jobs=3",
                      "--output-dir", "out", "a.bmp", "b"});
    EXPECT_EQ(options.mode, Options::Mode::Batch);
    EXPECT_EQ(options.outputDir, "out");
    EXPECT_EQ(options.inputs, (Arguments{"a.bmp", "b"}));
    EXPECT_EQ(options.steps, "21");
    EXPECT_EQ(options.jobs, 3u);
    EXPECT_TRUE(options.quiet);
    // Full-width digits are handed on for the settings read to refuse.
    EXPECT_EQ(fieldsOf(options), (Texts{u" 12", u"$FF", u"-3", u"0x10", u"", u"１２", u"150"}));
}

TEST(CliOptions, MalformedTextReachesTheSettingsReadAsReplacementCharacters) {
    const Options options = parseOptions({"--steps", "2", "--transparency", "5\xff\xc3", "a", "b"});
    EXPECT_EQ(fieldTexts(options).transparency, u"5\uFFFD\uFFFD");
}

TEST(CliOptions, DoubleDashEndsTheOptions) {
    const Options options = parseOptions({"--steps", "", "--", "--odd name", "-"});
    EXPECT_EQ(options.inputs, Arguments{"--odd name"});
    EXPECT_EQ(options.output, "-");
}

TEST(CliOptions, FormatNamesAndOutputExtensions) {
    if (!testing::everyFormatBuilt()) GTEST_SKIP() << "this build writes BMP only";
    EXPECT_EQ(parseOptions({"--format", "jpg", "a", "b.gif"}).format, PictureFormat::Jpeg);
    EXPECT_EQ(parseOptions({"--format=jpeg", "a", "b"}).format, PictureFormat::Jpeg);
    for (const char* output : {"b", "-", "b.JPEG", "dir.d/b", "dir/.b", "b.WebP"}) {
        EXPECT_FALSE(parseOptions({"a", output}).format) << output;
    }
    // A batch names its outputs after the inputs, whatever their extensions.
    EXPECT_NO_THROW(parseOptions({"--output-dir", "o", "a.gif"}));
}

// A command of the full build that a BMP-only one cannot carry out is refused naming the
// format, before anything is read; one that writes BMP works unchanged, --quality and all.
TEST(CliOptions, ABuildWithoutAFormatsCodecRefusesItByName) {
    if (testing::everyFormatBuilt()) GTEST_SKIP() << "this build has every format's codec";
    const struct {
        Arguments arguments;
        const char* format;
    } refused[] = {
        {{"--format", "png", "a", "b"}, "PNG"},
        {{"--format=jpg", "a", "b.bmp"}, "JPEG"},
        {{"--format", "tif", "--output-dir", "o", "a"}, "TIFF"},
        {{"a", "b.png"}, "PNG"},
        {{"a", "dir/b.Webp"}, "WebP"},
        {{"a", "b.avif"}, "AVIF"},
        {{"-", "b.HEIC"}, "HEIC"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        try {
            (void)parseOptions(c.arguments);
            ADD_FAILURE() << "taken";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string(c.format) + kBmpOnlyBuildSuffix),
                      std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(parseOptions({"--format", "bmp", "a", "b.png"}).format, PictureFormat::Bmp);
    const Options quality = parseOptions({"--quality", "80", "--lossless", "a", "b.bmp"});
    EXPECT_EQ(quality.quality, 80);
    EXPECT_TRUE(quality.lossless);
}

TEST(CliOptions, AListOfFilesNeedsNoInputArgument) {
    const Options options = parseOptions({"-0", "--files-from=-", "--output-dir", "o"});
    EXPECT_EQ(options.mode, Options::Mode::Batch);
    EXPECT_EQ(options.filesFrom, "-");
    EXPECT_TRUE(options.nulSeparated);
    EXPECT_TRUE(options.inputs.empty());
}

TEST(CliOptions, AShardIsKOfN) {
    const auto shardOf = [](const std::string& text) {
        return parseOptions({"--shard", text, "--output-dir", "o", "a"}).shard;
    };
    EXPECT_EQ(shardOf("0/1")->count, 1u);
    EXPECT_EQ(shardOf("2/3")->index, 2u);
    EXPECT_EQ(shardOf("999999998/999999999")->index, 999'999'998u);
    for (const char* bad : {"3/3", "0/0", "1", "/2", "1/", "-1/2", "1/2/3", " 1/2", "1/1000000000",
                            "+1/2", "1 / 2", "０/2"}) {
        EXPECT_THROW(shardOf(bad), UsageError) << bad;
    }

    Options options = parseOptions(
        {"--shard", "1/3", "--output-dir", "o", "0", "1", "2", "3", "4", "5", "6", "7"});
    keepOwnShard(options);
    EXPECT_EQ(options.inputs, (Arguments{"1", "4", "7"}));
    options = parseOptions({"--shard", "5/6", "--output-dir", "o", "0", "1"});
    keepOwnShard(options);
    EXPECT_TRUE(options.inputs.empty());
}

using Variables = std::map<std::string, std::string>;

Environment environmentOf(const Variables& variables) {
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

Shard shardFrom(const std::string& form, const Variables& variables) {
    const Options options =
        parseOptions({"--shard", form, "--output-dir", "o", "a"}, environmentOf(variables));
    return *options.shard;
}

// A scheduler's numbering, whatever it starts at and however it steps, becomes K/N; one that
// does not number one task of the whole array is refused with the variable it is wrong in.
TEST(CliOptions, AShardFromTheSchedulersVariables) {
    const struct {
        const char* form;
        Variables variables;
        std::uint64_t index, count;
    } taken[] = {
        // --array=1-8: the last task is the eighth shard.
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "8"},
          {"SLURM_ARRAY_TASK_MIN", "1"},
          {"SLURM_ARRAY_TASK_MAX", "8"},
          {"SLURM_ARRAY_TASK_COUNT", "8"},
          {"SLURM_ARRAY_TASK_STEP", "1"}},
         7,
         8},
        // Without the maximum and the step, as older versions give it.
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "0"},
          {"SLURM_ARRAY_TASK_MIN", "0"},
          {"SLURM_ARRAY_TASK_COUNT", "4"}},
         0,
         4},
        // --array=4-18:2
        {"slurm",
         {{"SLURM_ARRAY_TASK_ID", "10"},
          {"SLURM_ARRAY_TASK_MIN", "4"},
          {"SLURM_ARRAY_TASK_MAX", "18"},
          {"SLURM_ARRAY_TASK_COUNT", "8"},
          {"SLURM_ARRAY_TASK_STEP", "2"}},
         3,
         8},
        {"k8s", {{"JOB_COMPLETION_INDEX", "3"}, {"JOB_COMPLETIONS", "8"}}, 3, 8},
        {"env:PART/PARTS", {{"PART", "0"}, {"PARTS", "1"}}, 0, 1},
        {"env:_i9/N", {{"_i9", "999999998"}, {"N", "999999999"}}, 999'999'998, 999'999'999},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.form);
        const Shard shard = shardFrom(c.form, c.variables);
        EXPECT_EQ(shard.index, c.index);
        EXPECT_EQ(shard.count, c.count);
    }

    const Variables oneBased{{"SLURM_ARRAY_TASK_ID", "8"},
                             {"SLURM_ARRAY_TASK_MIN", "1"},
                             {"SLURM_ARRAY_TASK_MAX", "8"},
                             {"SLURM_ARRAY_TASK_COUNT", "8"}};
    const auto with = [&oneBased](const std::string& name, const std::string& value) {
        Variables variables = oneBased;
        variables[name] = value;
        return variables;
    };
    const auto without = [&oneBased](const std::string& name) {
        Variables variables = oneBased;
        variables.erase(name);
        return variables;
    };
    const struct {
        const char* form;
        Variables variables;
        const char* message;
    } refused[] = {
        {"slurm", with("SLURM_ARRAY_TASK_ID", "9"),
         "--shard slurm: SLURM_ARRAY_TASK_ID 9 is not one of the 8 tasks from 1 in steps of 1"},
        {"slurm", with("SLURM_ARRAY_TASK_ID", "0"), "SLURM_ARRAY_TASK_ID 0 is not one of"},
        // --array=0-3 where the command was written for 8, and ids listed one by one.
        {"slurm", with("SLURM_ARRAY_TASK_MAX", "3"),
         "--shard slurm: SLURM_ARRAY_TASK_COUNT 8 does not match an array from 1 to 3 in steps "
         "of 1"},
        {"slurm", with("SLURM_ARRAY_TASK_MAX", "20"), "does not match an array from 1 to 20"},
        {"slurm", with("SLURM_ARRAY_TASK_STEP", "2"),
         "does not match an array from 1 to 8 in steps of 2"},
        {"slurm", with("SLURM_ARRAY_TASK_MAX", "0"), "does not match an array from 1 to 0"},
        {"slurm", without("SLURM_ARRAY_TASK_ID"),
         "--shard slurm: SLURM_ARRAY_TASK_ID is not set; --shard slurm numbers the tasks of a job "
         "array"},
        {"slurm", without("SLURM_ARRAY_TASK_MIN"), "SLURM_ARRAY_TASK_MIN is not set"},
        {"slurm", without("SLURM_ARRAY_TASK_COUNT"), "SLURM_ARRAY_TASK_COUNT is not set"},
        {"slurm", with("SLURM_ARRAY_TASK_COUNT", "0"), "SLURM_ARRAY_TASK_COUNT is 0"},
        {"slurm", with("SLURM_ARRAY_TASK_STEP", "0"), "SLURM_ARRAY_TASK_STEP is 0"},
        {"slurm", with("SLURM_ARRAY_TASK_ID", ""), R"(SLURM_ARRAY_TASK_ID holds "", not a number)"},
        {"slurm", with("SLURM_ARRAY_TASK_ID", " 8"), R"(holds " 8", not a number)"},
        {"slurm", with("SLURM_ARRAY_TASK_ID", "+8"), "not a number"},
        {"slurm", with("SLURM_ARRAY_TASK_ID", "0x8"), "not a number"},
        {"slurm", with("SLURM_ARRAY_TASK_ID", "８"), "not a number"},
        {"slurm", with("SLURM_ARRAY_TASK_COUNT", "1000000000"), "not a number of up to 9 digits"},
        // Whatever the variable holds, the message stays one short line.
        {"slurm", with("SLURM_ARRAY_TASK_MAX", "8\n\x1b[2J" + std::string(100, '9')),
         R"(SLURM_ARRAY_TASK_MAX holds "8\n\033[2J999999999999999999...", not a number)"},
        {"k8s",
         {{"JOB_COMPLETION_INDEX", "8"}, {"JOB_COMPLETIONS", "8"}},
         "--shard k8s: JOB_COMPLETION_INDEX 8 is not below JOB_COMPLETIONS 8"},
        {"k8s", {{"JOB_COMPLETION_INDEX", "0"}, {"JOB_COMPLETIONS", "0"}}, "is not below"},
        {"k8s",
         {{"JOB_COMPLETION_INDEX", "3"}},
         "--shard k8s: JOB_COMPLETIONS is not set; --shard k8s reads both in a pod of an Indexed "
         "Job"},
        {"env:I/N", {{"I", "1"}}, "--shard env:I/N: N is not set"},
        {"env:I/N", {{"I", "-1"}, {"N", "2"}}, "--shard env:I/N: I holds \"-1\", not a number"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.form + ::testing::PrintToString(c.variables));
        try {
            (void)shardFrom(c.form, c.variables);
            ADD_FAILURE() << "taken";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }

    // Forms that name no variables, and those that would read any.
    for (const char* bad :
         {"Slurm", "slurm/8", "k8s/8", "env:", "env:I", "env:/N", "env:I/", "env:1I/N", "env:I-J/N",
          "env:I/N/M", "env:I /N", "env:$I/N", "env:I/N\n"}) {
        EXPECT_THROW(shardFrom(bad, {{"I", "0"}, {"N", "2"}}), UsageError) << bad;
    }
    // The last --shard counts, and only its variables are read; outside a batch the batch
    // is what is missing.
    EXPECT_EQ(parseOptions({"--shard", "slurm", "--shard", "1/2", "--output-dir", "o", "a"},
                           environmentOf({}))
                  .shard->index,
              1u);
    try {
        (void)parseOptions({"--shard", "slurm", "a", "b"}, environmentOf({}));
        ADD_FAILURE() << "taken";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("--shard divides a batch"), std::string::npos);
    }
}

TEST(CliOptions, TheReportPathTakesTheShardsIndex) {
    const auto reportOf = [](const Arguments& arguments) {
        return parseOptions(arguments, environmentOf({{"JOB_COMPLETION_INDEX", "5"},
                                                      {"JOB_COMPLETIONS", "6"}}))
            .report;
    };
    EXPECT_EQ(reportOf({"--shard", "3/8", "--report", "out/{shard}/r-{shard}.jsonl", "--output-dir",
                        "o", "a"}),
              "out/3/r-3.jsonl");
    EXPECT_EQ(reportOf({"--shard", "k8s", "--report=r{shard}{shard", "--output-dir", "o", "a"}),
              "r5{shard");
    EXPECT_EQ(reportOf({"--report", "{Shard}{}", "--output-dir", "o", "a"}), "{Shard}{}");
    EXPECT_THROW(reportOf({"--report", "r-{shard}.jsonl", "--output-dir", "o", "a"}), UsageError);
}

TEST(CliOptions, InPlaceEveryFileIsAnInput) {
    const Options options = parseOptions({"--in-place", "--steps", "1", "a", "b"});
    EXPECT_EQ(options.mode, Options::Mode::Batch);
    EXPECT_EQ(options.inputs, (Arguments{"a", "b"}));
    EXPECT_EQ(parseOptions({"--in-place", "--files-from", "-"}).mode, Options::Mode::Batch);
}

TEST(CliOptions, HelpAndVersionNeedNothingElse) {
    EXPECT_EQ(parseOptions({"--help"}).mode, Options::Mode::Help);
    EXPECT_EQ(parseOptions({"-h"}).mode, Options::Mode::Help);
    EXPECT_EQ(parseOptions({"--steps", "1", "--version", "whatever"}).mode, Options::Mode::Version);
    EXPECT_EQ(parseOptions({"--steps", "1", "-V", "whatever"}).mode, Options::Mode::Version);
}

TEST(CliOptions, UsageErrors) {
    const Arguments cases[] = {
        {},
        {"in.bmp"},
        {"a", "b", "c"},
        {"--output-dir", "out"},
        {"--output-dir", "", "a"},
        {"--multiply", "1,2", "a", "b"},
        {"--overlay", "1,2,3,4", "a", "b"},
        {"--multiply", "", "a", "b"},
        {"--steps", "13", "a", "b"},
        {"--steps", "1 2", "a", "b"},
        {"--steps"},
        {"--colour", "1", "a", "b"},
        {"-s", "1", "a", "b"},
        {"--help=yes"},
        {"-V=1"},
        {"-hV"},
        {"-v"},
        {"a", "--steps", "1", "b"},
        {"--jobs", "0", "a", "b"},
        {"--jobs", "257", "a", "b"},
        {"--jobs", "99999999999", "a", "b"},
        {"--jobs", "-2", "a", "b"},
        {"--jobs", " 2", "a", "b"},
        {"--jobs", "", "a", "b"},
        {"--quiet=1", "a", "b"},
        {"--multiply", "1,2,3", "a", "b"},
        {"--overlay", "1,2,3", "--steps", "", "a", "b"},
        {"--transparency", "5", "--output-dir", "o", "a"},
        {"a", "b.gif"},
        {"a", "dir/b.JPG.old"},
        {"--format", "jpe", "a", "b"},
        {"a", "b.heic"},
        {"a", "b.HEIF"},
        {"--format", "heic", "a", "b"},
        {"--format", "heic", "--output-dir", "o", "a"},
        {"--files-from", "list", "a", "b"},
        {"--files-from", "", "--output-dir", "o"},
        {"--null", "--output-dir", "o", "a"},
        {"-0=1", "--files-from", "-", "--output-dir", "o"},
        {"--shard", "0/2", "a", "b"},
        {"--report", "r", "a", "b"},
        {"--report=", "--output-dir", "o", "a"},
        {"--skip-existing=yes", "--output-dir", "o", "a"},
        {"--in-place", "--output-dir", "o", "a"},
        {"--in-place", "--format", "png", "a"},
        {"--in-place", "--skip-existing", "a"},
        {"--in-place"},
    };
    for (const Arguments& arguments : cases) {
        EXPECT_THROW(parseOptions(arguments), UsageError) << ::testing::PrintToString(arguments);
    }
}

}  // namespace
}  // namespace recolor::cli
