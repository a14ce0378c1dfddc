// The batch options as a script uses them, through the built program and the system's own
// paths (on Windows with drive letters and backslashes): what is written, what is reported
// and the exit status. Each output is compared with what a single conversion writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cli_program.h"
#include "tests/files/scratch_folder_support.h"

namespace recolor {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

const std::string kSamplePath = RECOLOR_SAMPLE_PATH;
// Every run starts with these conversion options, so each output can be compared byte for byte
// with the single conversion done in SetUp.
const std::vector<std::string> kConversion{"--steps", "21", "--overlay", "10,200,$30"};

class BatchContract : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(folder.path() / "in");
        // Three copies of the sample, plus a three-byte file inserted second, so the list reads
        // one, broken, two, three.
        for (const char* name : {"one.bmp", "two.bmp", "three.bmp"}) {
            fs::copy_file(kSamplePath, in(name));
            inputs.push_back(in(name));
        }
        writeBytes(in("broken.bmp"), {'B', 'M', 1});
        inputs.insert(inputs.begin() + 1, in("broken.bmp"));
        // A single conversion of the sample gives the expected bytes; every comparison needs them,
        // so a failure here stops the test.
        const ProgramRun single = run({kSamplePath, (folder.path() / "expected.bmp").string()});
        ASSERT_EQ(single.status, 0) << single.err;
        expected = readBytes((folder.path() / "expected.bmp").string());
    }

    std::string in(const std::string& name) const { return (folder.path() / "in" / name).string(); }

    // The given options follow the conversion options, and input names the file the tests hand
    // over as standard input.
    ProgramRun run(const std::vector<std::string>& options, const fs::path& input = {}) {
        std::vector<std::string> arguments = kConversion;
        arguments.insert(arguments.end(), options.begin(), options.end());
        return testing::runCli(arguments, logs.path(), input);
    }

    // A list of names for --files-from, each followed by `separator`.
    fs::path listOf(const std::vector<std::string>& names, char separator) const {
        std::vector<std::uint8_t> bytes;
        for (const std::string& name : names) {
            bytes.insert(bytes.end(), name.begin(), name.end());
            bytes.push_back(static_cast<std::uint8_t>(separator));
        }
        // Kept in the logs folder so the list is never among the inputs or outputs; each call
        // overwrites the same file.
        fs::path list = logs.path() / "list";
        writeBytes(list.string(), bytes);
        return list;
    }

    ScratchFolder folder;
    ScratchFolder logs;
    std::vector<std::string> inputs;  // the broken one second
    std::vector<std::uint8_t> expected;
};

TEST_F(BatchContract, AListOnStandardInputIsConvertedAndReportedInOrder) {
    // The folder's trailing separator is the system's own; the outputs go inside it all the same.
    const fs::path out = folder.path() / "out";
    // The system's separator is appended by hand, so the option really ends with one.
    const std::string outWithSeparator =
        out.string() + std::string(1, fs::path::preferred_separator);
    const std::string report = (logs.path() / "report.jsonl").string();
    // The same run twice, NUL-separated with -0 and then newline-separated, with the output folder
    // cleared in between so the second run starts empty.
    for (const bool nul : {true, false}) {
        SCOPED_TRACE(nul ? "-0" : "lines");
        fs::remove_all(out);
        std::vector<std::string> options{"--jobs",   "3",    "--files-from", "-",
                                         "--report", report, "--output-dir", outWithSeparator};
        if (nul) options.insert(options.begin(), "-0");
        const ProgramRun result = run(options, listOf(inputs, nul ? '\0' : '\n'));

        // Status 1 because one input failed; the other three are still converted, and nothing goes
        // to standard output.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, in("broken.bmp") + ": ストリームからの読み取りエラー.\n");
        EXPECT_EQ(testing::namesIn(out),
                  (std::set<std::string>{"one.bmp", "two.bmp", "three.bmp"}));
        for (const char* name : {"one.bmp", "two.bmp", "three.bmp"}) {
            EXPECT_EQ(readBytes((out / name).string()), expected) << name;
        }
        const auto lines = readBytes(report);
        const std::string text(lines.begin(), lines.end());
        // One report line per input, four in all, with the converted one.bmp reported before the
        // failed broken.bmp.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
        EXPECT_LT(text.find("\"status\":\"converted\""), text.find("\"status\":\"failed\""))
            << text;
    }
}

TEST_F(BatchContract, ARerunSkipsWhatIsDoneAndShardsShareTheList) {
    const fs::path out = folder.path() / "out";
    const fs::path list = listOf(inputs, '\0');
    // Shard 1/2 runs first, then 0/2, into one output folder; between them they write all three
    // outputs.
    for (const char* shard : {"1/2", "0/2"}) {
        const ProgramRun result = run(
            {"--shard", shard, "-0", "--files-from", list.string(), "--output-dir", out.string()});
        // The broken file is the second of the list: shard 1 of 2 has it.
        EXPECT_EQ(result.status, std::string(shard) == "1/2" ? 1 : 0) << shard << result.err;
    }
    EXPECT_EQ(testing::namesIn(out), (std::set<std::string>{"one.bmp", "two.bmp", "three.bmp"}));

    const std::string report = (logs.path() / "again.jsonl").string();
    // The rerun covers the whole list: the three finished outputs are skipped and the broken file
    // fails again, so the status is 1.
    const ProgramRun again = run({"--skip-existing", "--report", report, "-0", "--files-from",
                                  list.string(), "--output-dir", out.string()});
    EXPECT_EQ(again.status, 1) << again.err;
    const auto lines = readBytes(report);
    const std::string text(lines.begin(), lines.end());
    std::size_t skipped = 0;
    // Counts matches, starting each search one character past the last match.
    for (std::size_t at = 0; (at = text.find("\"status\":\"skipped\"", at)) != std::string::npos;
         ++at) {
        ++skipped;
    }
    EXPECT_EQ(skipped, 3u) << text;
}

TEST_F(BatchContract, InPlaceAndThroughStandardStreams) {
    // --in-place overwrites each named input with its conversion and adds no file to the folder.
    const ProgramRun inPlace = run({"--in-place", in("one.bmp"), in("two.bmp")});
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    EXPECT_EQ(readBytes(in("one.bmp")), expected);
    EXPECT_EQ(readBytes(in("two.bmp")), expected);
    EXPECT_EQ(testing::namesIn(folder.path() / "in"),
              (std::set<std::string>{"one.bmp", "two.bmp", "three.bmp", "broken.bmp"}));

    // Every byte as it is, line breaks and all: no text mode anywhere on the way.
    const ProgramRun piped = run({"-", "-"}, kSamplePath);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), expected);

    // Fed the three-byte file, the run fails and no output file is created.
    const ProgramRun empty = run({"-", (folder.path() / "none.bmp").string()}, in("broken.bmp"));
    EXPECT_EQ(empty.status, 1);
    EXPECT_FALSE(fs::exists(folder.path() / "none.bmp"));
}

// The names are handed over as UTF-8, whatever code page the system would give main().
TEST_F(BatchContract, NamesBeyondAsciiReachTheFilesAsTyped) {
    // u8string gives the UTF-8 bytes, which are copied into a plain std::string for the argument
    // list.
    const auto utf8 = [](const fs::path& path) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    };
    const fs::path input = folder.path() / "in" / fs::path(u8"画像 ☃.bmp");
    fs::copy_file(kSamplePath, input);
    const fs::path out = folder.path() / fs::path(u8"出力");
    const ProgramRun result = run({"--output-dir", utf8(out), utf8(input)});
    EXPECT_EQ(result.status, 0) << result.err;
    // Opened through fs::path, so the name is found however the platform encodes it.
    std::ifstream written(out / fs::path(u8"画像 ☃.bmp"), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(written)), {});
    EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace recolor
