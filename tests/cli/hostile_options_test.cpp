// Arguments nobody should type: empty, enormous, non-ASCII, malformed UTF-8, repeated, after
// "--". The parser must sort each into a usage error or a plain value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "formats/any_picture.h"

namespace recolor::cli {
namespace {

using Arguments = std::vector<std::string>;

// The parser keeps this as text; only the later settings read tries to turn it into a number.
const std::string kHugeNumber(100'000, '9');

TEST(HostileOptions, TheParserSortsEveryArgumentIntoAValueOrAUsageError) {
    // A named empty function that marks, in the table below, the cases where parseOptions must
    // throw UsageError.
    const std::function<void(const Options&)> isUsageError = nullptr;
    const struct {
        const char* name;
        Arguments arguments;
        // Receives the parsed Options and asserts on the fields that the case is about.
        std::function<void(const Options&)> check;  // empty: a usage error
    } cases[] = {
        {"empty file names are names",
         {"", ""},
         [](const Options& o) { EXPECT_EQ(o.inputs, Arguments{""}); }},
        {"empty option name", {"--=1", "a", "b"}, isUsageError},
        {"empty inline folder", {"--output-dir=", "a"}, isUsageError},
        {"empty inline value reaches the settings read",
         {"--steps", "2", "--transparency=", "a", "b"},
         [](const Options& o) { EXPECT_EQ(o.transparency, ""); }},
        {"huge number handed on unread",
         {"--steps", "1", "--multiply", kHugeNumber + ",0,0", "a", "b"},
         [](const Options& o) { EXPECT_EQ(o.multiply.red, kHugeNumber); }},
        {"huge option name", {"--" + kHugeNumber, "a", "b"}, isUsageError},
        {"full-width option name", {"--ｓｔｅｐｓ", "1", "a", "b"}, isUsageError},
        {"full-width step digits", {"--steps", "１２", "a", "b"}, isUsageError},
        {"a step with a line break", {"--steps", "1\n", "a", "b"}, isUsageError},
        {"malformed option name", {"--\xff", "a", "b"}, isUsageError},
        {"malformed steps", {"--steps", "\xc3", "a", "b"}, isUsageError},
        {"malformed file names are names",
         {"\xff\xfe.bmp", "\xc3("},
         [](const Options& o) { EXPECT_EQ(o.output, "\xc3("); }},
        {"an em dash is no option", {"\xe2\x80\x94steps", "1", "a"}, isUsageError},
        {"repeated folder: the last counts",
         {"--output-dir", "x", "--output-dir=y", "a"},
         [](const Options& o) { EXPECT_EQ(o.outputDir, "y"); }},
        {"repeated help",
         {"--help", "--help"},
         [](const Options& o) { EXPECT_EQ(o.mode, Options::Mode::Help); }},
        {"options after -- are files",
         {"--", "--steps", "1"},
         [](const Options& o) {
             // After "--" nothing is read as an option: "--steps" becomes the only input and "1"
             // is taken as the output.
             EXPECT_EQ(o.inputs, Arguments{"--steps"});
             // No option was read, so steps keeps its empty default.
             EXPECT_EQ(o.steps, "");
         }},
        {"a second -- is a file",
         {"--", "--", "b"},
         [](const Options& o) { EXPECT_EQ(o.inputs, Arguments{"--"}); }},
        {"help after -- is a file", {"--", "--help"}, isUsageError},
        {"-- takes no value", {"--=", "a", "b"}, isUsageError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty std::function converts to false, which selects the usage-error path.
        if (!c.check) {
            // Passes only when the exception is UsageError or a type derived from it; any other
            // exception fails the case.
            EXPECT_THROW(parseOptions(c.arguments), UsageError);
            continue;
        }
        Options options;
        // Throwing here ends the whole test, so `check` never runs on a default-built Options.
        ASSERT_NO_THROW(options = parseOptions(c.arguments));
        c.check(options);
    }
}

}  // namespace
}  // namespace recolor::cli
