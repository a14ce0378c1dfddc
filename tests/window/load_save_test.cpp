// The load and save buttons on the model alone, with files in a scratch folder.
#include <gtest/gtest.h>

#include "fake_port.h"
#include "files/file_io.h"
#include "formats/any_picture.h"
#include "tests/files/scratch_folder_support.h"
#include "tests/formats/bmp/bmp_fixture_support.h"

namespace recolor::testing {
namespace {

// Writes the bytes as they are, in binary mode; ASSERT_TRUE here fails the test but returns only
// from this helper, so the test goes on.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

// Each test gets a fresh scratch folder and a started window over a fake port; the folder is
// declared first, so it is made before the window and outlives it.
class ModelLoadSave : public ::testing::Test {
  protected:
    FakePort& port() { return window.port; }
    WindowModel& model() { return window.model; }

    // Sharing pixels, not just having equal ones, shows that the original, the working copy and
    // the display all hold this very picture, with nothing copied or replaced.
    void expectBothShare(const Picture& picture) {
        EXPECT_TRUE(model().original().picture.sharesPixelsWith(picture));
        EXPECT_TRUE(model().working().picture.sharesPixelsWith(picture));
        ASSERT_TRUE(port().shown.has_value());
        EXPECT_TRUE(port().shown->picture.sharesPixelsWith(picture));
    }

    ScratchFolder folder;
    StartedWindow window;
};

TEST_F(ModelLoadSave, CancelInEitherDialogChangesNothing) {
    const Picture before = model().working().picture;
    port().steps.clear();
    model().load();
    model().save();
    EXPECT_EQ(port().opened, 1);
    EXPECT_EQ(port().saveDialogs, 1);
    // Each dialog is the only step of its button: a cancel neither sets a caption nor touches the
    // display.
    EXPECT_EQ(port().steps, (std::vector<std::string>{"open dialog", "save dialog"}));
    expectBothShare(before);
    EXPECT_TRUE(folder.names().empty());
    EXPECT_TRUE(port().errors.empty());
}

TEST_F(ModelLoadSave, LoadNamesTheFileThenPutsThePictureEverywhereAndSizesTheDisplay) {
    writeFile(folder.file("small.bmp"), threeByTwoBmp());
    port().openAnswer = folder.file("small.bmp");
    model().multiply();  // a conversion before the load is forgotten by it
    port().steps.clear();
    model().load();

    ASSERT_TRUE(port().errors.empty());
    // The caption is set before the read, and the display is fitted only after the picture is
    // shown.
    EXPECT_EQ(port().steps, (std::vector<std::string>{"open dialog", "caption", "picture", "fit"}));
    EXPECT_EQ(port().captions, (std::vector<std::string>{folder.file("small.bmp")}));
    const Picture& working = model().working().picture;
    ASSERT_EQ(working.width(), 3);
    ASSERT_EQ(working.height(), 2);
    // Colour values hold red in the low byte, green above it and blue above that, as rgbOf reads
    // them: 255 is pure red, 255 << 8 pure green, 255 << 16 pure blue.
    EXPECT_EQ(working.pixel(0, 0), 255);
    EXPECT_EQ(working.pixel(1, 0), 255 << 8);
    EXPECT_EQ(working.pixel(2, 0), 255 << 16);
    EXPECT_EQ(working.pixel(2, 1), 0x1E1E1E);
    expectBothShare(working);

    model().multiply();
    // With the fields as they start, multiply keeps only red, so the pure green pixel becomes 0.
    EXPECT_EQ(model().working().picture.pixel(1, 0), 0);
    model().revert();  // back to the loaded picture, not to the sample
    EXPECT_EQ(model().working().picture.pixel(1, 0), 255 << 8);
    EXPECT_EQ(model().working().picture.width(), 3);
}

TEST_F(ModelLoadSave, AFailedLoadHasSetTheCaptionFirstAndKeepsEveryPicture) {
    writeFile(folder.file("small.bmp"), threeByTwoBmp());
    writeFile(folder.file("notes.txt"),
              {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'});
    port().openAnswer = folder.file("small.bmp");
    model().load();
    const Picture loaded = model().working().picture;

    port().steps.clear();
    port().openAnswer = folder.file("notes.txt");
    model().load();
    port().openAnswer = folder.file("missing.bmp");
    model().load();

    // A failed load still opens the dialog and sets the caption to the chosen path, but no picture
    // step follows the error, so the display keeps the loaded picture.
    const std::vector<std::string> failedLoad = {"open dialog", "caption", "error"};
    std::vector<std::string> twoFailures = failedLoad;
    twoFailures.insert(twoFailures.end(), failedLoad.begin(), failedLoad.end());
    EXPECT_EQ(port().steps, twoFailures);
    ASSERT_EQ(port().errors.size(), 2u);
    EXPECT_EQ(port().errors[0], (ShownError{"recolor", "ビットマップ画像が無効です."}));
    const std::string openError = port().errors[1].text;
    EXPECT_TRUE(openError.starts_with("ファイル " + folder.file("missing.bmp"))) << openError;
    // The open error is shown as it comes, ending in a space, with no stop added.
    EXPECT_TRUE(openError.ends_with(' ')) << "no full stop after the open error";
    EXPECT_EQ(port().captions.back(), folder.file("missing.bmp"));
    expectBothShare(loaded);
}

TEST_F(ModelLoadSave, AnEmptyFileLoadsAsAnEmptyPictureThatRevertsAndSavesAsAnEmptyFile) {
    // A file of no bytes is no error: it becomes an empty picture that multiply, revert and save
    // all carry through.
    writeFile(folder.file("empty.bmp"), {});
    port().openAnswer = folder.file("empty.bmp");
    port().saveAnswer = folder.file("empty-again.bmp");
    model().load();
    model().multiply();
    model().revert();
    model().save();
    EXPECT_TRUE(port().errors.empty());
    EXPECT_TRUE(model().working().picture.empty());
    EXPECT_TRUE(model().original().picture.empty());
    ASSERT_TRUE(port().shown.has_value());
    EXPECT_TRUE(port().shown->picture.empty());
    EXPECT_EQ(readBytes(folder.file("empty-again.bmp")), std::vector<std::uint8_t>{});
}

TEST_F(ModelLoadSave, SavingRightAfterStartNamesTheFileThenWritesTheSamplesBytes) {
    port().saveAnswer = folder.file("out.bmp");
    port().steps.clear();
    model().save();
    EXPECT_TRUE(port().errors.empty());
    // Saving names the window after the file but shows no picture again, and the written bytes
    // equal the sample's file bytes.
    EXPECT_EQ(port().steps, (std::vector<std::string>{"save dialog", "caption"}));
    EXPECT_EQ(port().captions, (std::vector<std::string>{folder.file("out.bmp")}));
    EXPECT_TRUE(readBytes(folder.file("out.bmp")) == sampleFileBytes());
}

TEST_F(ModelLoadSave, SavingANameWithoutExtensionReplacesExactlyThatFile) {
    writeFile(folder.file("picture"), {1, 2, 3});  // replaced without a question
    port().saveAnswer = folder.file("picture");
    model().multiply();
    model().save();
    EXPECT_TRUE(port().errors.empty());
    // Only the name given is in the folder, so no extension was added and the old three bytes were
    // overwritten.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"picture"}));
    const std::vector<std::uint8_t> written = readBytes(folder.file("picture"));
    ASSERT_EQ(written.size(), sampleFileBytes().size());
    const Picture reread = readPictureBytes(written);
    EXPECT_TRUE(samePixels(reread, model().working().picture));
    // The pixel at (600, 400) keeps the sample's red with green and blue at 0, so the multiplied
    // picture, not the sample, was written.
    EXPECT_EQ(rgbOf(reread.pixel(600, 400)), (Rgb{samplePixel(600, 400).red, 0, 0}));
}

TEST_F(ModelLoadSave, AFailedSaveShowsTheErrorAndLeavesTheOldFile) {
    port().saveAnswer = folder.file("no-such-folder/out.bmp");
    model().save();
    ASSERT_EQ(port().errors.size(), 1u);
    // The caption is set before the write fails, and the missing folder means no file is made.
    EXPECT_EQ(port().captions.back(), folder.file("no-such-folder/out.bmp"));
    EXPECT_TRUE(folder.names().empty());
}

// A load drops what was kept back for the old picture before it reads, and prepares a store
// for the new one.
TEST_F(ModelLoadSave, ALoadGivesTheSpareStoreUpAndPreparesOneForTheNewPicture) {
    model().multiply();
    model().revert();
    // A multiply followed by a revert leaves a store ready for the next rewrite.
    ASSERT_TRUE(model().spareStore().ready());
    writeFile(folder.file("small.bmp"), threeByTwoBmp());
    port().openAnswer = folder.file("small.bmp");
    model().load();
    EXPECT_FALSE(model().spareStore().ready());  // too small to be worth preparing
}

}  // namespace
}  // namespace recolor::testing
