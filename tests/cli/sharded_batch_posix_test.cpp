// A batch shared by the tasks of a scheduler, as a cluster runs it: each task started in a
// working folder of the scheduler's with its own variables, one list of names for all, a
// report each, and reruns.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_program.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

std::string textOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// data/ holds the pictures and a list of them by names relative to data/; the tasks run in
// task/, as a job started with another working folder does.
class ShardedBatch : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* sub : {"data/pics", "task"}) fs::create_directories(folder.path() / sub);
        std::string list;
        for (int i = 0; i < 7; ++i) {
            const std::string name = "pics/p" + std::to_string(i) + ".bmp";
            writeBytes(folder.file("data/" + name), picture);
            list += name + '\0';
        }
        writeBytes(folder.file("data/list"), std::vector<std::uint8_t>(list.begin(), list.end()));
    }

    // Runs a shell command in task/, with $CLI the program; its exit status, and its
    // standard error in `errors`.
    int inWork(const std::string& command) {
        ::setenv("CLI", RECOLOR_CLI_PATH, 1);
        const std::string script = "cd '" + folder.file("task") + "' && { " + command + " ; } 2>'" +
                                   logs.file("errors") + "'";
        const int status = std::system(script.c_str());
        errors = textOf(logs.file("errors"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::set<std::string> namesIn(const std::string& sub) const {
        return testing::namesIn(folder.path() / sub);
    }

    ScratchFolder folder;
    ScratchFolder logs;
    const std::vector<std::uint8_t> picture = testing::threeByTwoBmp();
    std::string errors;
};

// The array of the README's recipe, numbered from 1 as most sites number theirs: its three
// tasks convert every file once, each reporting its own, and a task beyond the array is
// refused before it writes anything.
TEST_F(ShardedBatch, ASlurmArrayFromOneConvertsEveryFileOnceWithAReportEach) {
    const auto task = [this](int id) {
        return inWork("env SLURM_ARRAY_TASK_ID=" + std::to_string(id) +
                      " SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=3 SLURM_ARRAY_TASK_COUNT=3 "
                      "SLURM_ARRAY_TASK_STEP=1 $CLI --steps 1 --shard slurm -0 --files-from "
                      "../data/list --report '../out/report-{shard}.jsonl' --output-dir ../out");
    };
    for (const int id : {2, 3, 1}) ASSERT_EQ(task(id), 0) << id << errors;
    std::set<std::string> expected{"report-0.jsonl", "report-1.jsonl", "report-2.jsonl"};
    for (int i = 0; i < 7; ++i) expected.insert("p" + std::to_string(i) + ".bmp");
    EXPECT_EQ(namesIn("out"), expected);

    ASSERT_EQ(inWork("$CLI --steps 1 -0 --files-from ../data/list --output-dir ../one"), 0);
    std::map<std::string, int> reported;
    for (int k = 0; k < 3; ++k) {
        const std::string report = "out/report-" + std::to_string(k) + ".jsonl";
        for (const std::string& line : linesOf(textOf(folder.file(report)))) {
            const auto start = line.find("pics/p");
            ASSERT_NE(start, std::string::npos) << line;
            // Position i of the list belongs to shard i % 3.
            const std::string input = line.substr(start, line.find('"', start) - start);
            EXPECT_EQ((input[6] - '0') % 3, k) << line;
            EXPECT_NE(line.find(R"("status":"converted","message":null,)"), std::string::npos);
            ++reported[input];
        }
    }
    EXPECT_EQ(reported.size(), 7u);
    for (const auto& [input, times] : reported) EXPECT_EQ(times, 1) << input;
    for (const std::string& name : namesIn("one")) {
        EXPECT_EQ(readBytes(folder.file("out/" + name)), readBytes(folder.file("one/" + name)));
    }

    fs::remove_all(folder.path() / "out");
    EXPECT_EQ(task(4), 2);
    EXPECT_EQ(errors.rfind("recolor-cli: --shard slurm: SLURM_ARRAY_TASK_ID 4 is not one of the "
                           "3 tasks from 1",
                           0),
              0u)
        << errors;
    EXPECT_FALSE(fs::exists(folder.path() / "out"));
}

// A second run given the report the first one is writing is refused, before it makes its
// folder, and the first run's report comes out whole; once the first has ended the report is
// free again. The first run waits on a pipe meanwhile.
TEST_F(ShardedBatch, AReportAnotherRunIsWritingIsRefused) {
    EXPECT_EQ(inWork("mkfifo pipe && { $CLI --jobs 1 --report r --output-dir o "
                     "../data/pics/p0.bmp pipe & } && "
                     "for i in $(seq 200); do [ -s r ] && break; sleep 0.05; done; "
                     "$CLI --report r --output-dir second ../data/pics/p1.bmp; second=$?; "
                     "cat ../data/pics/p2.bmp > pipe; wait $! && exit $second"),
              2);
    EXPECT_EQ(errors.rfind("recolor-cli: the report r is being written by another process; give "
                           "each run its own, such as --report report-{shard}.jsonl\n",
                           0),
              0u)
        << errors;
    EXPECT_FALSE(fs::exists(folder.path() / "task/second"));
    const std::vector<std::string> lines = linesOf(textOf(folder.file("task/r")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(R"("input":"pipe","output":"o/pipe","status":"converted")"),
              std::string::npos);

    EXPECT_EQ(inWork("$CLI --report r --output-dir second ../data/pics/p1.bmp"), 0) << errors;
    EXPECT_EQ(linesOf(textOf(folder.file("task/r"))).size(), 1u);
}

// More shards than files leave some with nothing to do: such a run makes no folder and no
// report, but empties a report of an earlier run, which would otherwise stand for this one.
TEST_F(ShardedBatch, AnEmptyShardWritesNothing) {
    EXPECT_EQ(inWork("$CLI --shard 9/10 -0 --files-from ../data/list --report new/r.jsonl "
                     "--output-dir new"),
              0)
        << errors;
    EXPECT_FALSE(fs::exists(folder.path() / "task/new"));
    writeBytes(folder.file("task/old.jsonl"), {'o', 'l', 'd', '\n'});
    EXPECT_EQ(inWork("$CLI --shard 7/8 -0 --files-from ../data/list --report old.jsonl "
                     "--output-dir new"),
              0)
        << errors;
    EXPECT_FALSE(fs::exists(folder.path() / "task/new"));
    EXPECT_TRUE(readBytes(folder.file("task/old.jsonl")).empty());
}

// A list file names its files from its own folder, wherever the run starts; names with a
// root of their own stay as they are. A list read from a stream has no folder and names them
// from the working folder, even when the stream is a pipe in the list's folder.
TEST_F(ShardedBatch, AListFileNamesItsFilesFromItsOwnFolder) {
    const std::string absolute = folder.file("data/pics/p6.bmp");
    std::string lines = "pics/p0.bmp\n" + absolute + "\n";
    writeBytes(folder.file("data/lines"), std::vector<std::uint8_t>(lines.begin(), lines.end()));
    const struct {
        const char* command;
        int status;
        std::set<std::string> written;  // in task/o
    } cases[] = {
        {"$CLI --output-dir o --files-from ../data/lines", 0, {"p0.bmp", "p6.bmp"}},
        {"$CLI --output-dir o -0 --files-from \"$PWD/../data/list\" --shard 2/3",
         0,
         {"p2.bmp", "p5.bmp"}},
        {"cd ../data && $CLI --output-dir ../task/o --files-from - < lines",
         0,
         {"p0.bmp", "p6.bmp"}},
        {"$CLI --output-dir o --files-from - < ../data/lines", 1, {"p6.bmp"}},
        {"mkfifo ../data/fifo && { cat ../data/lines > ../data/fifo & } && "
         "$CLI --output-dir o --files-from ../data/fifo",
         1,
         {"p6.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        fs::remove_all(folder.path() / "task/o");
        EXPECT_EQ(inWork(c.command), c.status) << errors;
        EXPECT_EQ(namesIn("task/o"), c.written);
        if (c.status == 1) {
            EXPECT_EQ(errors.rfind("pics/p0.bmp: ", 0), 0u) << errors;
        }
    }
}

// A list given the wrong separator is refused before anything is written, with a word on
// the separator rather than a file that is not there.
TEST_F(ShardedBatch, AListOfLinesReadWithNullGetsAHint) {
    std::string many;
    while (many.size() < 5000) many += "pics/p0.bmp\n";
    writeBytes(folder.file("data/many"), std::vector<std::uint8_t>(many.begin(), many.end()));
    const struct {
        const char* command;
        const char* error;
    } cases[] = {
        {"printf 'a.bmp\\nb.bmp\\n' | $CLI -0 --output-dir o --files-from -",
         "the list - holds line breaks and no NUL byte: a list of lines needs no --null"},
        {"$CLI --null --output-dir o --files-from ../data/many",
         "the list ../data/many holds a name longer than 4096 bytes; holds line breaks and no NUL "
         "byte: a list of lines needs no --null"},
        {"printf 'a.bmp\\0b.bmp\\n' | $CLI --output-dir o --files-from -",
         "the list - holds a NUL byte; a list from find -print0 needs --null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(inWork(c.command), 2);
        EXPECT_EQ(errors.rfind(std::string("recolor-cli: ") + c.error + "\n", 0), 0u) << errors;
        EXPECT_FALSE(fs::exists(folder.path() / "task/o"));
    }
    // A name that holds a line break, in a list that ends it with NUL, is still a name.
    writeBytes(folder.file("data/pics/line\nbreak.bmp"), picture);
    EXPECT_EQ(inWork("printf 'pics/line\\nbreak.bmp\\0' > ../data/one && "
                     "$CLI -0 --output-dir o --files-from ../data/one"),
              0)
        << errors;
    EXPECT_EQ(namesIn("task/o"), (std::set<std::string>{"line\nbreak.bmp"}));
}

// Whatever a failing name holds, its failure is one line, escaped as its message is; the
// report keeps its bytes.
TEST_F(ShardedBatch, AFailureIsOneLineWhateverTheNameHolds) {
    const std::string hostile = folder.file("task/bad\nname\x1b[2J.bmp");
    const testing::ProgramRun run = testing::runCli(
        {"--report", folder.file("r"), "--output-dir", folder.file("o"), hostile}, logs.path());
    EXPECT_EQ(run.status, 1);
    const std::string escaped = folder.file("task/bad\\nname\\033[2J.bmp");
    EXPECT_EQ(run.err.rfind(escaped + ": ファイル " + escaped + " は開けません。", 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_NE(textOf(folder.file("r")).find(R"(bad\u000aname\u001b[2J.bmp")"), std::string::npos);
}

}  // namespace
}  // namespace recolor
