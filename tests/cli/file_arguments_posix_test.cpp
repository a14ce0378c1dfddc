// recolor-cli as a shell user drives it: pipes, "-" for standard input and output, devices,
// and batches whose outputs would collide.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/memory_stream.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/format_errors.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"
#include "text/final_stop.h"

namespace recolor {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

std::vector<std::uint8_t> pictureBytes() {
    Picture picture = Picture::create(40, 30, PixelFormat{24, {}});
    for (std::int32_t y = 0; y < 30; ++y) {
        // Each pixel is given x * 6 + y * 2000, and these values are all distinct because x * 6
        // never reaches 2000. For example, (1, 0) gives 6, (0, 1) gives 2000 and (39, 29) gives
        // 58234.
        for (std::int32_t x = 0; x < 40; ++x) picture.setPixel(x, y, x * 6 + y * 2000);
    }
    MemoryByteSink sink;
    // writeBmp takes the pictures as a braced list, here a single one, and writes the encoded file
    // into the in-memory sink; take() then hands those bytes back, so every test compares outputs
    // against the same encoding.
    writeBmp({picture}, sink);
    return sink.take();
}

// Every file below the folder, with its path from there.
std::set<std::string> filesBelow(const std::filesystem::path& folder) {
    // A std::set keeps the names sorted and unique. Two listings therefore compare equal exactly
    // when the same entries exist, whatever order the iterator visits them in.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders are listed as well as files, for example "a" beside "a/same.bmp". Paths are made
        // relative so the scratch folder's own location never enters a comparison.
        files.insert(std::filesystem::relative(entry.path(), folder).string());
    }
    return files;
}

// Every test gets new scratch folders. Standard error is caught in a separate folder, so the
// errors file never shows up in a listing of the working folder.
class FileArgumentsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folders are made first because the pictures below are written into a and b.
        for (const char* sub : {"a", "b", "o"})
            std::filesystem::create_directory(folder.path() / sub);
        // The two same.bmp files share a base name in different folders, which lets the batch
        // tests make two outputs collide in one output folder.
        for (const char* name : {"in.bmp", "a/same.bmp", "b/same.bmp", "b/other.bmp"}) {
            writeBytes(folder.file(name), picture);
        }
    }

    // Runs a shell command in the folder, with $CLI the program; its exit status, and its
    // standard error in `errors`.
    int shell(const std::string& command) {
        ::setenv("CLI", RECOLOR_CLI_PATH, 1);
        // The braces make the 2> redirection catch standard error from every part of a compound
        // command or pipeline, not only its last step. The quotes keep a scratch path with spaces
        // in one piece.
        const std::string script =
            "cd '" + folder.path().string() + "' && { " + command + " ; } 2>'" + errorsPath + "'";
        // std::system runs the script through the shell and returns a wait status, not the exit
        // code itself, hence the decoding below.
        const int status = std::system(script.c_str());
        // The errors file is read only after the shell has ended. Each call truncates it again
        // through 2>, so no message carries over from an earlier command.
        const auto errorBytes = readBytes(errorsPath);
        errors.assign(errorBytes.begin(), errorBytes.end());
        // -1 marks a shell that did not exit normally and cannot be confused with any exit code
        // from 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ScratchFolder folder;
    ScratchFolder logs;
    // Members are initialized in declaration order, and logs is declared above, so logs.file can
    // be called here.
    const std::string errorsPath = logs.file("errors");
    const std::vector<std::uint8_t> picture = pictureBytes();
    // Replaced by every call to shell().
    std::string errors;
};

// The failing cases first copy in.bmp over out.bmp. The picture check afterwards then shows that a
// rejected input left the earlier output untouched.
TEST_F(FileArgumentsTest, PipesDevicesAndDashes) {
    const std::string invalid = withFinalStop(kInvalidBitmapMessage) + "\n";
    const struct {
        const char* command;
        int status;
        const char* written;  // the file that then holds the picture; none when empty
        std::string error;
    } cases[] = {
        {"cat in.bmp | $CLI - out.bmp", 0, "out.bmp", ""},
        {"cat in.bmp | $CLI /dev/stdin out.bmp", 0, "out.bmp", ""},
        {"$CLI in.bmp - | cat > out.bmp", 0, "out.bmp", ""},
        {"$CLI in.bmp - > out.bmp", 0, "out.bmp", ""},
        {"$CLI - out.bmp < in.bmp", 0, "out.bmp", ""},
        {"mkfifo pipe && { cat in.bmp > pipe & } && $CLI pipe out.bmp && rm pipe", 0, "out.bmp",
         ""},
        {"cp in.bmp ./- && $CLI ./- out.bmp && rm ./-", 0, "out.bmp", ""},
        {"$CLI in.bmp ./- && mv ./- out.bmp", 0, "out.bmp", ""},
        {"cp in.bmp out.bmp && $CLI /dev/zero out.bmp", 1, "out.bmp", invalid},
        {"cp in.bmp out.bmp && head -c 5000 /dev/zero | $CLI - out.bmp", 1, "out.bmp", invalid},
        // Other formats through the same streams: PNG out to a pipe, and back in from one.
        {"$CLI --format png in.bmp - | $CLI - out.bmp", 0, "out.bmp", ""},
        {"mkfifo pipe && { $CLI --format webp --lossless in.bmp - > pipe & } && "
         "$CLI --format bmp pipe out.bmp && rm pipe",
         0, "out.bmp", ""},
    };
    // After each case the written file is removed, and the folder must hold exactly the fixture's
    // entries again. A case that leaves a fifo, a file named "-" or a temporary therefore fails
    // here, not in a later case.
    for (const auto& c : cases) {
        // SCOPED_TRACE attaches the command to every failure reported inside this iteration.
        SCOPED_TRACE(c.command);
        EXPECT_EQ(shell(c.command), c.status);
        EXPECT_EQ(errors, c.error);
        EXPECT_EQ(readBytes(folder.file(c.written)), picture);
        std::filesystem::remove(folder.file(c.written));
        EXPECT_EQ(filesBelow(folder.path()),
                  (std::set<std::string>{"a", "a/same.bmp", "b", "b/other.bmp", "b/same.bmp",
                                         "in.bmp", "o"}));
    }
}

TEST_F(FileArgumentsTest, NothingIsLostToAnEmptyInput) {
    const std::string readError = withFinalStop(kReadErrorMessage) + "\n";
    const std::string writeError = withFinalStop(kWriteErrorMessage) + "\n";
    const struct {
        const char* command;
        int status;
        std::string error;
        std::size_t outBytes;  // of out.bmp afterwards
    } cases[] = {
        // A producer that wrote nothing leaves the old OUTPUT as it was.
        {"cp in.bmp out.bmp && $CLI - out.bmp < /dev/null", 1, readError, picture.size()},
        {"cp in.bmp out.bmp && true | $CLI --format png - out.bmp", 1, readError, picture.size()},
        {"true | $CLI - - > out.bmp", 1, readError, 0},
        // An empty file is the window's empty picture, which only BMP can hold.
        {"touch empty && $CLI empty out.bmp", 0, "", 0},
        {"cp in.bmp out.bmp && touch empty && $CLI --format png empty out.bmp", 1, writeError,
         picture.size()},
        {"cp in.bmp out.bmp && touch empty && $CLI --format jpeg empty - >> out.bmp", 1, writeError,
         picture.size()},
        {"cp in.bmp out.bmp && touch empty && $CLI --format tif empty out.bmp", 1, writeError,
         picture.size()},
        {"cp in.bmp out.bmp && touch empty && $CLI --format avif empty out.bmp", 1, writeError,
         picture.size()},
    };
    // In "true | $CLI - - > out.bmp" the shell creates out.bmp empty before the program runs, so 0
    // bytes is expected. With ">> out.bmp" the shell appends, so out.bmp keeps picture.size()
    // bytes only if nothing reached standard output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(shell(c.command), c.status);
        EXPECT_EQ(errors, c.error);
        EXPECT_EQ(readBytes(folder.file("out.bmp")).size(), c.outBytes);
        // std::filesystem::remove returns false for a missing file rather than throwing, so cases
        // that never created out.bmp or empty pass through.
        std::filesystem::remove(folder.file("out.bmp"));
        std::filesystem::remove(folder.file("empty"));
        EXPECT_EQ(filesBelow(folder.path()),
                  (std::set<std::string>{"a", "a/same.bmp", "b", "b/other.bmp", "b/same.bmp",
                                         "in.bmp", "o"}));
    }
}

TEST_F(FileArgumentsTest, TheOutputFolderIsMadeFirstOrNothingIsConverted) {
    // All three levels of the missing path are expected to be made before the two pictures are
    // written into it.
    EXPECT_EQ(shell("$CLI --output-dir new/deeper/still in.bmp a/same.bmp"), 0) << errors;
    for (const char* name : {"new/deeper/still/in.bmp", "new/deeper/still/same.bmp"}) {
        EXPECT_EQ(readBytes(folder.file(name)), picture) << name;
    }

    // blocked is a plain file, so no folder can be made below it.
    EXPECT_EQ(shell("touch blocked && $CLI --output-dir blocked/o in.bmp a/same.bmp"), 1);
    // One message for the folder, none for each file.
    EXPECT_EQ(errors.find("recolor-cli: cannot make the folder blocked/o: "), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder.file("blocked/o")));
}

// Exit status 2 is expected in every case, with every file and every byte as before. The
// collisions come from repeated names, a trailing slash, a path through the parent folder, a
// symlink, a hard link, an existing link inside o, and --format changing the extension to meet
// another input's name.
TEST_F(FileArgumentsTest, ABatchThatWouldOverwriteWhatItShouldNotWritesNothing) {
    const struct {
        const char* command;
        const char* error;  // begins the usage error
    } cases[] = {
        {"$CLI --output-dir o a/same.bmp b/same.bmp",
         "recolor-cli: a/same.bmp and b/same.bmp would both be written to o/same.bmp\n"},
        {"$CLI --output-dir o b/other.bmp a/same.bmp b/other.bmp",
         "recolor-cli: b/other.bmp and b/other.bmp would both be written to o/other.bmp\n"},
        {"$CLI --output-dir a/ b/other.bmp a/same.bmp",
         "recolor-cli: writing a/same.bmp would replace the input a/same.bmp\n"},
        {"$CLI --output-dir ../$(basename \"$PWD\")/b b/other.bmp",
         "would replace the input b/other.bmp\n"},
        {"ln -s a linked && $CLI --output-dir linked b/other.bmp a/same.bmp; s=$?; rm linked; exit "
         "$s",
         "recolor-cli: writing linked/same.bmp would replace the input a/same.bmp\n"},
        {"ln in.bmp o/in.bmp && $CLI --output-dir o in.bmp; s=$?; rm o/in.bmp; exit $s",
         "recolor-cli: writing o/in.bmp would replace the input in.bmp\n"},
        {"touch o/same.bmp && ln -s same.bmp o/other.bmp && "
         "$CLI --output-dir o a/same.bmp b/other.bmp; s=$?; rm o/*; exit $s",
         "recolor-cli: a/same.bmp and b/other.bmp would both be written to o/other.bmp\n"},
        {"cp in.bmp in.png && $CLI --format png --output-dir o in.bmp in.png; s=$?; rm in.png; "
         "exit $s",
         "recolor-cli: in.bmp and in.png would both be written to o/in.png\n"},
        {"$CLI --output-dir o in.bmp -",
         "recolor-cli: standard input (-) cannot be read with --output-dir\n"},
    };
    // The listing is taken once. Cases that create helper files keep the program's status with
    // s=$?, remove those files, then exit $s, so this listing still matches afterwards.
    const std::set<std::string> before = filesBelow(folder.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(shell(c.command), 2);
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_EQ(filesBelow(folder.path()), before);
        for (const char* name : {"in.bmp", "a/same.bmp", "b/same.bmp", "b/other.bmp"}) {
            EXPECT_EQ(readBytes(folder.file(name)), picture) << name;
        }
    }
}

TEST_F(FileArgumentsTest, ABatchOfDistinctNamesIsWritten) {
    EXPECT_EQ(shell("$CLI --output-dir o a/same.bmp b/other.bmp in.bmp"), 0) << errors;
    for (const char* name : {"o/same.bmp", "o/other.bmp", "o/in.bmp"}) {
        EXPECT_EQ(readBytes(folder.file(name)), picture) << name;
    }
}

// The name with a newline in it can only be carried in a NUL-separated list. The other cases cover
// a list with no final newline, the --files-from= form, an empty entry between two NULs that names
// nothing, and an empty list that succeeds writing nothing.
TEST_F(FileArgumentsTest, FilesFromAListAfterTheArguments) {
    writeBytes(folder.file("line\nbreak.bmp"), picture);
    const struct {
        const char* command;
        std::set<std::string> written;  // in o/
    } cases[] = {
        {"printf 'a/same.bmp\\nin.bmp\\n' | $CLI --output-dir o --files-from -",
         {"same.bmp", "in.bmp"}},
        {"printf 'b/other.bmp' > list && $CLI --output-dir o --files-from list in.bmp",
         {"other.bmp", "in.bmp"}},
        {"find . -name 'line*' -print0 | $CLI -0 --output-dir o --files-from=- in.bmp",
         {"line\nbreak.bmp", "in.bmp"}},
        {"printf 'in.bmp\\0\\0a/same.bmp\\0' | $CLI --null --output-dir o --files-from -",
         {"same.bmp", "in.bmp"}},
        {": | $CLI --output-dir o --files-from -", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(shell(c.command), 0) << errors;
        EXPECT_EQ(testing::namesIn(folder.path() / "o"), c.written);
        for (const std::string& name : c.written) {
            EXPECT_EQ(readBytes(folder.file("o/" + name)), picture) << name;
            // Each written file is removed so o starts empty for the next case.
            std::filesystem::remove(folder.file("o/" + name));
        }
    }
}

// In order, the cases are: a list that does not exist; a folder, which can be named but not read
// as a list; a NUL byte without --null; 5000 bytes with no newline, over the name limit; and two
// list entries colliding. Every case must exit 2 with o still empty.
TEST_F(FileArgumentsTest, AListThatCannotBeUsedConvertsNothing) {
    const struct {
        const char* command;
        const char* error;
    } cases[] = {
        {"$CLI --output-dir o --files-from missing", "cannot open the list missing: "},
        {"$CLI --output-dir o --files-from a", "cannot read the list a: "},
        {"printf 'in.bmp\\0a/same.bmp\\n' | $CLI --output-dir o --files-from -",
         "the list - holds a NUL byte; a list from find -print0 needs --null"},
        {"head -c 5000 /dev/zero | tr '\\0' x | $CLI --output-dir o --files-from - in.bmp",
         "the list - holds a name longer than 4096 bytes"},
        {"printf 'a/same.bmp\\nb/same.bmp\\n' | $CLI --output-dir o --files-from - in.bmp",
         "a/same.bmp and b/same.bmp would both be written to o/same.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(shell(c.command), 2);
        EXPECT_EQ(errors.find(std::string("recolor-cli: ") + c.error), 0u) << errors;
        EXPECT_TRUE(testing::namesIn(folder.path() / "o").empty());
    }
}

// Position 0 is in.bmp and position 1 + i is p<i>.bmp. Shard 2 of 3 takes the positions whose
// remainder by 3 is 2, that is 2, 5 and 8, hence p1, p4 and p7.
TEST_F(FileArgumentsTest, ThreeShardsTogetherConvertWhatOneRunDoes) {
    std::string list;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        writeBytes(folder.file(name), picture);
        // Entries end in '\0' to match -0 below. Appending the char keeps the NUL inside the
        // std::string.
        list += name + '\0';
    }
    writeBytes(folder.file("list"), std::vector<std::uint8_t>(list.begin(), list.end()));
    ASSERT_EQ(shell("$CLI -0 --files-from list --output-dir all in.bmp"), 0) << errors;
    const std::set<std::string> whole = testing::namesIn(folder.path() / "all");
    // Eleven outputs: the ten list entries plus in.bmp.
    ASSERT_EQ(whole.size(), 11u);
    std::set<std::string> united;
    // in.bmp is position 0, p0.bmp position 1 and so on.
    const std::set<std::string> shardTwo{"p1.bmp", "p4.bmp", "p7.bmp"};
    for (int k = 0; k < 3; ++k) {
        const std::string out = "shard" + std::to_string(k);
        ASSERT_EQ(shell("$CLI --shard " + std::to_string(k) +
                        "/3 -0 --files-from list "
                        "--output-dir " +
                        out + " in.bmp"),
                  0)
            << errors;
        const std::set<std::string> names = testing::namesIn(folder.path() / out);
        if (k == 2) EXPECT_EQ(names, shardTwo);
        for (const std::string& name : names) {
            // insert reports false when the name already came from an earlier shard, so overlap
            // between shards is caught.
            EXPECT_TRUE(united.insert(name).second) << name << " in two shards";
            EXPECT_EQ(readBytes(folder.file(out + "/" + name)),
                      readBytes(folder.file("all/" + name)));
        }
    }
    // No overlap and a union equal to the single run means the three shards split the batch
    // exactly.
    EXPECT_EQ(united, whole);

    // in.bmp and a/same.bmp, b/same.bmp: the collision is in shard 1, and shard 0 refuses too.
    EXPECT_EQ(shell("$CLI --shard 0/2 --output-dir o in.bmp a/same.bmp p1.bmp b/same.bmp"), 2);
    EXPECT_NE(errors.find("a/same.bmp and b/same.bmp would both be written"), std::string::npos);
    EXPECT_TRUE(testing::namesIn(folder.path() / "o").empty());
}

// Only text ended by '\n' becomes a line, so a report line that is still being written is not
// counted.
std::vector<std::string> linesOf(const std::string& path) {
    const auto bytes = readBytes(path);
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t byte : bytes) {
        if (byte == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += static_cast<char>(byte);
        }
    }
    return lines;
}

TEST_F(FileArgumentsTest, ARerunSkipsWhatIsUpToDateAndReportsEveryInput) {
    // The second step sets up three different states. o/in.bmp gets 4 new bytes that are newer
    // than its input, so it is skipped. o/same.bmp is given an old timestamp, o/other.bmp is
    // deleted, and broken.bmp holds just two bytes that fail to decode.
    ASSERT_EQ(shell("$CLI --output-dir o in.bmp a/same.bmp b/other.bmp"), 0) << errors;
    // Not rewritten when skipped, so the stand-in shows; older than its input, so rewritten.
    writeBytes(folder.file("o/in.bmp"), {'s', 't', 'a', 'y'});
    ASSERT_EQ(shell("touch -d 2001-01-01 o/same.bmp && rm o/other.bmp && printf BM > broken.bmp"),
              0);

    // The batch exits 1 because broken.bmp fails, even though the other three inputs are handled.
    EXPECT_EQ(shell("$CLI --skip-existing --report r.jsonl --output-dir o in.bmp a/same.bmp "
                    "b/other.bmp broken.bmp"),
              1);
    EXPECT_EQ(readBytes(folder.file("o/in.bmp")), (std::vector<std::uint8_t>{'s', 't', 'a', 'y'}));
    EXPECT_EQ(readBytes(folder.file("o/same.bmp")), picture);
    EXPECT_EQ(readBytes(folder.file("o/other.bmp")), picture);
    const std::vector<std::string> lines = linesOf(folder.file("r.jsonl"));
    ASSERT_EQ(lines.size(), 4u);
    const std::string size = std::to_string(picture.size());
    const struct {
        std::string begins;
        std::string holds;
    } expected[] = {
        {R"({"input":"in.bmp","output":"o/in.bmp","status":"skipped","message":null,"bytes":4,)",
         ""},
        {R"({"input":"a/same.bmp","output":"o/same.bmp","status":"converted","message":null,)"
         R"("bytes":)" +
             size,
         ""},
        {R"({"input":"b/other.bmp","output":"o/other.bmp","status":"converted","message":null,)"
         R"("bytes":)" +
             size,
         ""},
        {R"({"input":"broken.bmp","output":"o/broken.bmp","status":"failed","message":")",
         R"(","bytes":null,"milliseconds":)"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // rfind with position 0 can only match at the start, which makes it a prefix test. An
        // empty holds is found in any line.
        EXPECT_EQ(lines[i].rfind(expected[i].begins, 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(expected[i].holds), std::string::npos) << lines[i];
        EXPECT_TRUE(lines[i].ends_with("}")) << lines[i];
    }
    // Without --skip-existing every output is written again.
    EXPECT_EQ(shell("$CLI --output-dir o in.bmp"), 0);
    EXPECT_EQ(readBytes(folder.file("o/in.bmp")), picture);
}

// Each line is on disk once its file is done, so a run that is killed or hangs leaves a report
// of what it finished: here the second input is a pipe that nothing writes to yet.
TEST_F(FileArgumentsTest, TheReportIsWrittenAsTheBatchGoes) {
    // The program converts in.bmp, then blocks on the fifo that has no writer yet. The loop polls
    // up to 200 times at 0.05 s, about 10 s, for a non-empty report, copies it, then feeds the
    // pipe. wait $! returns the program's status.
    EXPECT_EQ(shell("mkfifo pipe && { $CLI --jobs 1 --report r --output-dir o in.bmp pipe & } && "
                    "for i in $(seq 200); do [ -s r ] && break; sleep 0.05; done; cp r seen; "
                    "cat in.bmp > pipe; wait $!"),
              0)
        << errors;
    const std::vector<std::string> seen = linesOf(folder.file("seen"));
    // At the moment of the copy, in.bmp's line is complete and the fifo's line has not started.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind(R"({"input":"in.bmp","output":"o/in.bmp","status":"converted")", 0),
              0u);
    EXPECT_EQ(linesOf(folder.file("r")).size(), 2u);
}

TEST_F(FileArgumentsTest, InPlaceEachFileBecomesItsConvertedSelf) {
    // expected/in.bmp holds the one-step conversion and expected.png its PNG form. png.bmp is PNG
    // bytes under a .bmp name. in.bmp gets mode 640 and link.bmp points to it.
    ASSERT_EQ(shell("$CLI --steps 1 --output-dir expected in.bmp && "
                    "$CLI --format png in.bmp png.bmp && $CLI --format png --steps 1 in.bmp "
                    "expected.png && chmod 640 in.bmp && ln -s in.bmp link.bmp"),
              0)
        << errors;
    EXPECT_EQ(shell("$CLI --steps 1 --in-place link.bmp png.bmp"), 0) << errors;
    // Through the link into its target, the mode kept; the PNG stays PNG whatever its name.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link.bmp")));
    EXPECT_EQ(readBytes(folder.file("in.bmp")), readBytes(folder.file("expected/in.bmp")));
    EXPECT_EQ(
        std::filesystem::status(folder.file("in.bmp")).permissions() & std::filesystem::perms::all,
        std::filesystem::perms(0640));
    EXPECT_EQ(readBytes(folder.file("png.bmp")), readBytes(folder.file("expected.png")));

    // Taken after the in-place run, so each refusal below must leave the converted bytes as they
    // are.
    const std::vector<std::uint8_t> before = readBytes(folder.file("in.bmp"));
    const struct {
        const char* command;
        const char* error;
    } refusals[] = {
        {"$CLI --steps 1 --in-place in.bmp a/same.bmp link.bmp",
         "in.bmp and link.bmp are the same file"},
        {"$CLI --steps 1 --in-place in.bmp -", "standard input (-) cannot be read with --in-place"},
        {"$CLI --steps 1 --in-place --output-dir o in.bmp", "it takes no --output-dir"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(shell(c.command), 2);
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_EQ(readBytes(folder.file("in.bmp")), before);
        EXPECT_EQ(readBytes(folder.file("a/same.bmp")), picture);
    }
}

// The first file done, the second one waiting on a pipe: SIGTERM lets the second finish,
// starts no third, and leaves a report and an exit status that say so.
TEST_F(FileArgumentsTest, ASignalEndsTheBatchAfterTheFilesUnderWay) {
    // A shell starts a background job with SIGINT ignored, which the batch leaves so; env
    // gives it the default action back, as an interactive shell would.
    for (const char* signal : {"TERM", "INT"}) {
        SCOPED_TRACE(signal);
        const int status = shell(
            std::string("rm -rf o r pipe && mkfifo pipe && "
                        "{ env --default-signal=INT $CLI --jobs 1 --report r --output-dir o "
                        "in.bmp pipe a/same.bmp & } && "
                        "pid=$! && for i in $(seq 200); do [ -s r ] && break; sleep 0.05; done; "
                        "kill -") +
            signal + " $pid; cat in.bmp > pipe; wait $pid");
        // A shell reports 128 plus the signal number: 128 + 15 = 143 for SIGTERM and 128 + 2 = 130
        // for SIGINT.
        EXPECT_EQ(status, std::string(signal) == "TERM" ? 143 : 130);
        // The output named after the fifo is present, but a/same.bmp, the third input, produced
        // nothing.
        EXPECT_EQ(testing::namesIn(folder.path() / "o"), (std::set<std::string>{"in.bmp", "pipe"}));
        EXPECT_EQ(readBytes(folder.file("o/pipe")), picture);
        EXPECT_EQ(linesOf(folder.file("r")).size(), 2u);
        EXPECT_NE(errors.find(" after 2 of 3 files"), std::string::npos) << errors;
    }
}

// A hundred thousand names are all read and checked, the collision at the very end included,
// before anything is written, and in far less memory than a machine has to spare.
TEST_F(FileArgumentsTest, AHundredThousandNamesAreCheckedBeforeAnythingIsWritten) {
    // Apart from in.bmp, none of the listed files exist. The list is roughly 5.6 MB, about 57
    // bytes a name, and the collision with a/in.bmp comes only at its very end.
    std::string list = "in.bmp\n";
    for (int i = 0; i < 100'000; ++i) {
        list += "some/longer/folder/names/for/each/file/picture-" + std::to_string(i) + ".png\n";
    }
    list += "a/in.bmp\n";
    writeBytes(folder.file("list"), std::vector<std::uint8_t>(list.begin(), list.end()));
    rusage before{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    EXPECT_EQ(shell("$CLI --output-dir o --files-from list"), 2);
    rusage after{};
    ::getrusage(RUSAGE_CHILDREN, &after);
    // The collision must open standard error even though the files before it are missing. substr
    // keeps a failure message short.
    EXPECT_EQ(errors.find("recolor-cli: in.bmp and a/in.bmp would both be written to o/in.bmp"), 0u)
        << errors.substr(0, 200);
    EXPECT_TRUE(testing::namesIn(folder.path() / "o").empty());
    // Kilobytes; the largest child so far, which is this run unless an earlier one was bigger.
    EXPECT_LT(after.ru_maxrss, 256 * 1024);
}

}  // namespace
}  // namespace recolor
