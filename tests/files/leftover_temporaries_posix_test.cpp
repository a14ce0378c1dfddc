// A rerun removes the temporaries that a killed save left, and nothing else: not another
// file's, not a name that only looks like one, and never one that a live process is writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/file_calls.h"
#include "files/temporary_files.h"
#include "tests/files/paused_child_posix.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using file_calls::Call;

// Each removed name is a regular file made of a dot, the target's name, a dot, eight characters of
// the kind the removed names use, and ".recolor-tmp". Each kept name breaks exactly one of those
// rules, or has the right shape but is not a regular file.
TEST(LeftoverTemporaries, OnlyTheTemporaryNamesOfTheGivenFilesAreRemoved) {
    const std::string longName = std::string(150, 'n') + ".bmp";
    // The 154-byte longName (150 'n' plus ".bmp") is cut to its first 96 bytes in a temporary
    // name, so only names starting with this prefix are removed.
    const std::string longStart = "." + std::string(96, 'n') + ".";
    testing::ScratchFolder folder;
    // Each file holds a single byte; only its name and its type matter here.
    const auto make = [&](const std::string& name) { testing::writeBytes(folder.file(name), {1}); };
    const std::vector<std::string> removed = {
        ".photo.bmp.abcd0123.recolor-tmp",
        ".photo.bmp.zzzzzzzz.recolor-tmp",
        // A long name keeps only its first bytes in its temporaries.
        longStart + "k3k3k3k3.recolor-tmp",
    };
    const std::set<std::string> kept = {
        "photo.bmp",
        ".photo.bmp.ABCDEFGH.recolor-tmp",         // not letters the name generator uses
        ".photo.bmp.abcd012.recolor-tmp",          // seven of them
        ".photo.bmp.abcd01234.recolor-tmp",        // nine
        ".photo.bmp.abcd0123.recolor-tmp.x",       // something else ends it
        ".photo.bmp.abcd0123.recolor-tmpx",        //
        "photo.bmp.abcd0123.recolor-tmp",          // not hidden
        ".other.bmp.abcd0123.recolor-tmp",         // another file's, not asked for
        ".photo.bm.abcd0123.recolor-tmp",          //
        ".photo.bmp.x.abcd0123.recolor-tmp",       //
        ".photo.bmp.link0000.recolor-tmp",         // a symbolic link
        ".photo.bmp.fold0000.recolor-tmp",         // a folder
        ".photo.bmp.pipe0000.recolor-tmp",         // a named pipe
        "." + longName + ".abcd0123.recolor-tmp",  // not cut as a temporary name is
    };
    for (const std::string& name : removed) make(name);
    for (const std::string& name : kept) {
        if (name.find("link0000") != std::string::npos) {
            // The link points at photo.bmp, which exists, so the link resolves to a regular file;
            // it is kept all the same.
            std::filesystem::create_symlink("photo.bmp", folder.path() / name);
        } else if (name.find("fold0000") != std::string::npos) {
            std::filesystem::create_directory(folder.path() / name);
        } else if (name.find("pipe0000") != std::string::npos) {
            ASSERT_EQ(::mkfifo(folder.file(name).c_str(), 0600), 0);
        } else {
            make(name);
        }
    }

    // The count returned is the number of names removed, here 3.
    EXPECT_EQ(removeLeftoverTemporaries(folder.path().string(), {"photo.bmp", longName}),
              removed.size());
    EXPECT_EQ(folder.names(), kept);
    // With no target names nothing matches, and a folder that does not exist gives 0 instead of
    // failing.
    EXPECT_EQ(removeLeftoverTemporaries(folder.path().string(), {}), 0u);
    EXPECT_EQ(removeLeftoverTemporaries(folder.file("missing"), {"photo.bmp"}), 0u);
}

// A child paused mid-save leaves one temporary in the folder. Cleaning while the child lives must
// keep that file, and the file must be removed once the child is dead.
TEST(LeftoverTemporaries, ALiveWritersFileStaysAndAKilledOnesGoes) {
    const struct {
        const char* name;
        bool refuseUnnamed;
        Call pauseAt;
    } cases[] = {
        {"named temporary, while writing", true, Call::Write},
        {"named temporary, just before the rename", true, Call::Rename},
        {"unnamed file given a name, just before the rename", false, Call::Rename},
    };
    const Picture picture = Picture::create(64, 64, PixelFormat{24, {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchFolder folder;
        const auto [child, paused] = testing::startPausedChild(c.pauseAt, c.refuseUnnamed, [&] {
            testing::saveBmpFile(picture, folder.file("photo.bmp"));
        });
        ASSERT_GT(child, 0);
        // A snapshot of the folder taken while the child waits at its pause.
        const std::set<std::string> writing = folder.names();

        const std::size_t whileAlive =
            removeLeftoverTemporaries(folder.path().string(), {"photo.bmp"});
        const std::set<std::string> afterLiveCleaning = folder.names();
        // SIGKILL runs no handler in the child, so whatever the save had named stays on disk for
        // the second cleaning.
        testing::killedOutright(child);
        const std::set<std::string> leftBehind = folder.names();
        const std::size_t afterDeath =
            removeLeftoverTemporaries(folder.path().string(), {"photo.bmp"});

        // The asserts come only after the child is killed, since a failing ASSERT returns from the
        // test and would leave the child paused forever.
        ASSERT_TRUE(paused);
        ASSERT_EQ(writing.size(), 1u);
        EXPECT_TRUE(writing.begin()->starts_with(".photo.bmp.")) << *writing.begin();
        EXPECT_EQ(whileAlive, 0u);
        EXPECT_EQ(afterLiveCleaning, writing);
        EXPECT_EQ(leftBehind, writing);
        EXPECT_EQ(afterDeath, 1u);
        // The folder ends up empty because the save never reached the rename, so photo.bmp never
        // existed.
        EXPECT_EQ(folder.names(), std::set<std::string>{});
    }
}

}  // namespace
}  // namespace recolor
