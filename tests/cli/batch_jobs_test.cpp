/*
 * Runs the built recolor-cli over a mixed batch of inputs and checks what it writes and reports.
 * The first test converts the same inputs with one job and with four into separate folders, and
 * requires equal status, standard output, standard error, folder listing and file bytes. The
 * second runs on a pseudo-terminal and checks the progress bar and the summary, that --quiet
 * empties standard output, and that control characters in a failing path are escaped or
 * shell-quoted so that no escape but clear-to-end reaches the terminal. The fixture keeps three
 * scratch folders: one for inputs, one for outputs and one for the caught streams.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_program.h"
#include "files/memory_stream.h"
#include "formats/bmp/bmp_writer.h"
#include "picture/picture.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using testing::ProgramRun;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// Set at build time; copies of this sample are the inputs that convert.
const std::string kSamplePath = RECOLOR_SAMPLE_PATH;

// A small picture of a chosen depth with a pattern that every conversion changes.
std::vector<std::uint8_t> smallPictureFile(std::int32_t width, std::int32_t height, int bits) {
    // Only depths up to 8 get a colour table, of 1 << bits entries (256 for 8 bits); the 24- and
    // 32-bit pictures get an empty one.
    std::vector<TableEntry> table;
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i) {
            // The uint8_t casts wrap, so for i = 7 the first channel is 280 mod 256 = 24.
            table.push_back({static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(i * 3),
                             static_cast<std::uint8_t>(255 - i), 0});
        }
    }
    Picture picture =
        Picture::create(width, height, {bits, std::nullopt}, RowOrder::BottomUp, std::move(table));
    auto bytes = picture.writablePixelBytes();
    // The bytes run 3, 10, 17, ... modulo 256, which covers the row padding as well as the pixels.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    MemoryByteSink sink;
    // The picture is encoded as a BMP in memory, and its bytes are returned without touching the
    // disk.
    writeBmp({picture}, sink);
    return sink.take();
}

class BatchJobsTest : public ::testing::Test {
  protected:
    // Good files of several kinds among failing ones.
    std::vector<std::string> makeInputs() {
        // Six copies of the sample, photo0.bmp to photo5.bmp.
        std::vector<std::string> inputs;
        for (int i = 0; i < 6; ++i) {
            inputs.push_back(in.file("photo" + std::to_string(i) + ".bmp"));
            std::filesystem::copy_file(kSamplePath, inputs.back());
        }
        // One truncated BMP header, three generated pictures of 8, 24 and 32 bits, and 100 bytes
        // that are no picture at all.
        const struct {
            const char* name;
            std::vector<std::uint8_t> bytes;
        } others[] = {
            {"broken.bmp", {'B', 'M', 1}},
            {"bits8.bmp", smallPictureFile(33, 7, 8)},
            {"bits24.bmp", smallPictureFile(5, 3, 24)},
            {"not a picture", std::vector<std::uint8_t>(100, 'x')},
            {"bits32.bmp", smallPictureFile(1, 40, 32)},
        };
        // Putting the broken file second places a failure between good files; only its path is
        // needed yet, and the loop below writes it.
        inputs.insert(inputs.begin() + 1, in.file(others[0].name));
        for (const auto& other : others) {
            writeBytes(in.file(other.name), other.bytes);
            // others[0] is skipped because its path is already in the list.
            if (&other != &others[0]) inputs.push_back(in.file(other.name));
        }
        // Never written, so opening it fails; that makes 12 inputs, 9 of which convert.
        inputs.push_back(in.file("missing.bmp"));
        return inputs;
    }

    ProgramRun runBatch(const std::string& jobs, const std::string& folder,
                        const std::vector<std::string>& inputs) {
        // Each run gets its own output folder so that the two runs' files can be compared.
        std::filesystem::create_directory(out.path() / folder);
        std::vector<std::string> arguments{"--steps", "12",           "--jobs",
                                           jobs,      "--output-dir", out.file(folder)};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        // Both runs use the same files in logs, which each run truncates, so each result is read
        // before the next run starts.
        return testing::runCli(arguments, logs.path());
    }

    ScratchFolder in;
    ScratchFolder out;
    ScratchFolder logs;
};

TEST_F(BatchJobsTest, SeveralJobsWriteAndReportExactlyAsOne) {
    const std::vector<std::string> inputs = makeInputs();
    const ProgramRun one = runBatch("1", "one", inputs);
    const ProgramRun four = runBatch("4", "four", inputs);

    // Status 1 because three of the twelve inputs fail.
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, "");
    // The failures are expected in input order (broken, not a picture, missing), so with four jobs
    // the messages must still come out in that order.
    EXPECT_EQ(one.err, in.file("broken.bmp") + ": ストリームからの読み取りエラー.\n" +
                           in.file("not a picture") + ": ビットマップ画像が無効です.\n" +
                           in.file("missing.bmp") + ": ファイル " + in.file("missing.bmp") +
                           " は開けません。 指定されたファイルが見つかりません。 \n");
    EXPECT_EQ(four.status, one.status);
    EXPECT_EQ(four.out, one.out);
    EXPECT_EQ(four.err, one.err);

    const auto written = testing::namesIn(out.path() / "one");
    // The six photos and the three generated pictures.
    EXPECT_EQ(written.size(), 9u);
    EXPECT_EQ(testing::namesIn(out.path() / "four"), written);
    for (const std::string& name : written) {
        // The name is streamed so that a mismatch says which file differs.
        EXPECT_EQ(readBytes(out.file("four/" + name)), readBytes(out.file("one/" + name))) << name;
    }
}

TEST_F(BatchJobsTest, ATerminalShowsProgressAndASummaryUnlessQuiet) {
    // A non-empty reason means no pseudo-terminal can be opened, and the test is skipped rather
    // than failed.
    if (const std::string why = testing::whyNoPseudoTerminal(); !why.empty()) {
        GTEST_SKIP() << "the system gives no pseudo-terminal: " << why;
    }
    // Missing, so that its message holds the name too.
    const std::string hostile = in.file("bad\x1b]0;title\x07.bmp");
    // One line, the control characters of the path and of the message escaped alike.
    const std::string escaped = in.file("bad\\033]0;title\\a.bmp");
    // Standard error goes to a file here, so the path is written with backslash escapes, both
    // where it begins the line and inside the message.
    const std::string failure = escaped + ": ファイル " + escaped +
                                " は開けません。 指定されたファイルが見つかりません。 \n";
    std::filesystem::copy_file(kSamplePath, in.file("good.bmp"));
    const std::vector<std::string> arguments{
        "--steps",           "1",    "--jobs", "2", "--output-dir", out.path().string(),
        in.file("good.bmp"), hostile};

    // The terminal is 100 columns wide.
    ProgramRun shown = testing::runCliOnTerminal(arguments, logs.path(), 100);
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.err, failure);
    // After both files the progress line is redrawn from its start as 2/2 with a full bar of 20
    // marks.
    EXPECT_NE(shown.out.find("\r2/2 [####################] "), std::string::npos) << shown.out;
    // The summary line ends in \r\n, which is how the pseudo-terminal passes on a newline.
    EXPECT_NE(shown.out.find("変換 1 件、失敗 1 件\r\n"), std::string::npos) << shown.out;
    // On the terminal the summary's failure line puts the path in shell $'...' quoting instead of
    // backslash escapes.
    EXPECT_NE(shown.out.find("'$'\\033'']0;title'$'\\a''.bmp': ファイル "), std::string::npos)
        << shown.out;
    // The message text after the quoted path keeps the backslash form.
    EXPECT_NE(shown.out.find("\\033]0;title\\a.bmp は開けません。"), std::string::npos)
        << shown.out;
    // The line's own clear-to-end is the only escape sequence the terminal gets.
    std::string withoutClears = shown.out;
    // Each three-byte clear-to-end sequence is removed before checking for any other ESC or BEL
    // byte.
    for (auto at = withoutClears.find("\x1b[K"); at != std::string::npos;
         at = withoutClears.find("\x1b[K")) {
        withoutClears.erase(at, 3);
    }
    EXPECT_EQ(withoutClears.find_first_of("\x1b\x07"), std::string::npos) << shown.out;

    std::vector<std::string> quiet = arguments;
    // The same run with --quiet: nothing on the terminal, but standard error unchanged.
    quiet.insert(quiet.begin(), "--quiet");
    shown = testing::runCliOnTerminal(quiet, logs.path(), 100);
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, failure);

    // Standard error on the terminal too: its line quotes the path as the summary does.
    shown = testing::runCliOnTerminal(quiet, logs.path(), 100, true);
    EXPECT_EQ(shown.status, 1);
    // rfind with position 0 only matches at the start, so the output must begin with the quoted
    // path.
    EXPECT_EQ(
        shown.out.rfind("'" + in.file("bad") + "'$'\\033'']0;title'$'\\a''.bmp': ファイル ", 0), 0u)
        << shown.out;
    EXPECT_EQ(shown.out.find_first_of("\x1b\x07"), std::string::npos) << shown.out;

    // One file, and a usage error that names the files: the name quoted as above, and no
    // escape reaches the terminal.
    const std::string quoted = "'" + in.file("bad") + "'$'\\033'']0;title'$'\\a''.bmp'";
    // The cases are an input with an explicit output file, the same input given twice, and an
    // input list named by --files-from; each names the path through a different message.
    for (const std::vector<std::string>& single :
         {std::vector<std::string>{hostile, out.file("x.bmp")},
          std::vector<std::string>{"--output-dir", out.path().string(), hostile, hostile},
          std::vector<std::string>{"--output-dir", out.path().string(),
                                   "--files-from=" + hostile}}) {
        shown = testing::runCliOnTerminal(single, logs.path(), 100, true);
        EXPECT_NE(shown.out.find(quoted), std::string::npos) << shown.out;
        // The backslash form must not appear, so the quoted form is the only way the path is
        // shown.
        EXPECT_EQ(shown.out.find("bad\\033"), std::string::npos) << shown.out;
        EXPECT_EQ(shown.out.find_first_of("\x1b\x07"), std::string::npos) << shown.out;
    }
}

}  // namespace
}  // namespace recolor
