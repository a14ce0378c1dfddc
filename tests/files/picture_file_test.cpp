/*
 * Checks what loading and saving a bitmap through the test helpers gives the user: the message of
 * a failed load, an empty file that loads and saves as an empty picture, and a save that replaces
 * the target under exactly the name given. Each test works in the fixture's scratch folder and
 * compares against the fixture's earlier bytes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formats/any_picture.h"
#include "formats/format_errors.h"
#include "tests/files/file_io_support.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor {
namespace {

using testing::BitmapFileTest;
using testing::readBytes;
using testing::writeBytes;

const std::string kSamplePath = RECOLOR_SAMPLE_PATH;

// Returns "(no error)" when the load succeeds, so an expected failure that does not happen becomes
// a text mismatch.
std::string loadFailure(const std::string& path) {
    try {
        testing::loadBmpFile(path);
    } catch (const PictureFileError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(BitmapFileTest, LoadFailuresCarryTheUsersMessages) {
    const std::string missing = folder.file("missing.bmp");
    // The message for a missing file carries the path as given.
    EXPECT_EQ(loadFailure(missing),
              "ファイル " + missing + " は開けません。 指定されたファイルが見つかりません。 ");

    // A file whose bytes are not a bitmap is refused with the invalid-bitmap message, whatever its
    // extension.
    writeBytes(folder.file("photo.png"),
               {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    EXPECT_EQ(loadFailure(folder.file("photo.png")), kInvalidBitmapMessage);
}

TEST_F(BitmapFileTest, AnEmptyFileIsAnEmptyPictureAndIsSavedAsOne) {
    writeBytes(folder.file("empty.bmp"), {});
    const Picture picture = testing::loadBmpFile(folder.file("empty.bmp")).picture;
    EXPECT_TRUE(picture.empty());

    writeBytes(folder.file("out.bmp"), earlier);
    // Saving the empty picture over the earlier bytes leaves a zero-length file and no second
    // name.
    testing::saveBmpFile(picture, folder.file("out.bmp"));
    EXPECT_TRUE(readBytes(folder.file("out.bmp")).empty());
    EXPECT_EQ(folder.names(), (std::set<std::string>{"empty.bmp", "out.bmp"}));
}

TEST_F(BitmapFileTest, SavingReplacesUnderExactlyTheNameGiven) {
    const auto sample = readBytes(kSamplePath);
    const PictureFile picture = testing::loadBmpFile(kSamplePath);
    // The target has no extension, and the save writes to it without adding one.
    const std::string target = folder.file("converted");
    writeBytes(target, earlier);

    testing::saveBmpFile(picture, target);

    // Loading the sample and saving it again gives back its exact bytes.
    EXPECT_EQ(readBytes(target), sample);
    EXPECT_EQ(folder.names(), std::set<std::string>{"converted"});
}

}  // namespace
}  // namespace recolor
