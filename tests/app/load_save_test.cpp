/*
 * Drives loading, converting and saving through the real window with scripted file dialogs. After
 * each step it checks the caption, the display widget's picture, size and place, and the error
 * boxes. The LoadSave fixture adds a temporary folder for input and output files and keeps the
 * start-up caption, so a cancelled or failed action can be compared with it. fileBytes reads a
 * written file back, and test pictures come from the shared BMP helpers.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "tests/formats/bmp/bmp_fixture_support.h"
#include "window_fixture.h"

namespace recolor::testing {
namespace {

std::vector<std::uint8_t> fileBytes(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives no bytes rather than an error.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

class LoadSave : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Every file a test writes or expects goes into this folder, so the test stops if it could
        // not be made.
        ASSERT_TRUE(folder.isValid());
        startCaption = form->windowTitle();
    }
    // Joins a name onto the temporary folder; the file need not exist yet.
    QString path(const char* name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
    QString startCaption;
};

// What the display shows of the model's working picture: the same pixels, never a copy.
void expectDisplayShowsTheWorkingPicture(TForm1& form) {
    EXPECT_TRUE(form.Image1->picture().sharesPixelsWith(form.model().working().picture));
}

TEST_F(LoadSave, CancelInEitherDialogKeepsTheDisplayAsItWas) {
    const Picture before = form->Image1->picture();
    ScriptedDialog* open = answerOpenDialog(std::nullopt);
    ScriptedDialog* save = answerSaveDialog(std::nullopt);
    // Button2 runs the open dialog and Button1 the save dialog; both cancel, so each runs once and
    // nothing is written to the folder.
    click(form->Button2);
    click(form->Button1);
    EXPECT_EQ(open->executed, 1);
    EXPECT_EQ(save->executed, 1);
    EXPECT_EQ(form->windowTitle(), startCaption);
    EXPECT_TRUE(form->Image1->picture().sharesPixelsWith(before));
    // 1169 by 908 is the display's start-up size, which the cancels leave alone.
    EXPECT_EQ(form->Image1->size(), QSize(1169, 908));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(errors.boxes().empty());
}

// Load, convert, go back, convert again and save, all through the real window.
TEST_F(LoadSave, ARoundTripShowsEachPictureAndSavesWhatIsShown) {
    writeFile(path("small.bmp"), threeByTwoBmp());
    answerOpenDialog(path("small.bmp"));
    answerSaveDialog(path("out.bmp"));
    click(form->Button2);
    ASSERT_TRUE(errors.boxes().empty());
    EXPECT_EQ(form->windowTitle(), path("small.bmp"));
    // The display takes the picture's 3 by 2 size at its fixed top-left (192, 24) in the window.
    EXPECT_EQ(form->Image1->geometry(), QRect(192, 24, 3, 2));
    expectDisplayShowsTheWorkingPicture(*form);
    EXPECT_TRUE(form->Image1->picture().sharesPixelsWith(form->model().original().picture));
    const QImage loaded = form->grab().toImage();
    // Window pixel (193, 24) shows picture pixel (1, 0), and (194, 25) shows picture pixel (2, 1).
    EXPECT_EQ(shownAt(loaded, 193, 24), (Rgb{0, 255, 0}));
    EXPECT_EQ(shownAt(loaded, 194, 25), (Rgb{30, 30, 30}));

    // Button3 converts and Button5 restores the original: the pixel shown at (193, 24) turns
    // black, then green again.
    click(form->Button3);
    expectDisplayShowsTheWorkingPicture(*form);
    EXPECT_EQ(shownAt(form->grab().toImage(), 193, 24), (Rgb{0, 0, 0}));
    click(form->Button5);
    EXPECT_EQ(shownAt(form->grab().toImage(), 193, 24), (Rgb{0, 255, 0}));
    click(form->Button3);
    click(form->Button1);
    ASSERT_TRUE(errors.boxes().empty());
    EXPECT_EQ(form->windowTitle(), path("out.bmp"));
    // The saved file is read back and compared with the displayed picture by raw pixel value.
    const Picture saved = readPictureBytes(fileBytes(path("out.bmp")));
    EXPECT_TRUE(samePixels(saved, form->Image1->picture()));
    EXPECT_EQ(saved.pixel(0, 0), 255);
    EXPECT_EQ(saved.pixel(2, 1), 30);
}

TEST_F(LoadSave, AFailedLoadKeepsTheDisplayAndItsSize) {
    writeFile(path("small.bmp"), threeByTwoBmp());
    ScriptedDialog* open = answerOpenDialog(path("small.bmp"));
    click(form->Button2);
    const Picture loaded = form->Image1->picture();
    // The same scripted dialog is reused with a new answer, a file that was never written.
    open->answer = path("missing.bmp");
    click(form->Button2);
    ASSERT_EQ(errors.boxes().size(), 1u);
    EXPECT_TRUE(
        errors.boxes()[0].text.startsWith(QStringLiteral("ファイル ") + path("missing.bmp")));
    // The caption takes the requested path even though the load failed, while the picture and its
    // 3 by 2 size stay those of the previous load.
    EXPECT_EQ(form->windowTitle(), path("missing.bmp"));
    EXPECT_TRUE(form->Image1->picture().sharesPixelsWith(loaded));
    EXPECT_EQ(form->Image1->size(), QSize(3, 2));
}

TEST_F(LoadSave, AnEmptyPictureGivesAnEmptyDisplay) {
    // A zero-byte file: load, convert and restore all pass without an error box and leave an empty
    // picture with a 0 by 0 display.
    writeFile(path("empty.bmp"), {});
    answerOpenDialog(path("empty.bmp"));
    click(form->Button2);
    click(form->Button3);
    click(form->Button5);
    EXPECT_TRUE(errors.boxes().empty());
    EXPECT_TRUE(form->Image1->picture().empty());
    EXPECT_EQ(form->Image1->size(), QSize(0, 0));
    form->repaint();  // nothing to paint, and no failure for it
}

// The sizes a widget goes through, one for each resize it is told of.
class ResizeLog : public QObject {
  public:
    std::vector<QSize> sizes;

  protected:
    // Records the size of each resize event and returns false, so the widget still handles the
    // event itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            sizes.push_back(static_cast<QResizeEvent*>(event)->size());
        }
        return false;
    }
};

TEST_F(LoadSave, TheDisplayTakesThePicturesHeightFirstThenItsWidth) {
    writeFile(path("small.bmp"), threeByTwoBmp());
    answerOpenDialog(path("small.bmp"));
    ResizeLog log;
    form->Image1->installEventFilter(&log);
    click(form->Button2);
    // Two resizes: first the height becomes 2 while the width stays 1169, then the width becomes
    // 3.
    EXPECT_EQ(log.sizes, (std::vector<QSize>{{1169, 2}, {3, 2}}));
}

TEST_F(LoadSave, TheCaptionShowsAPathWithQtsModifiedMarkerAsItIs) {
    // Qt treats [*] in a window title as the placeholder for its modified marker; the native title
    // must still show it literally. The file does not exist, so one error box is expected.
    answerOpenDialog(path("draft[*].bmp"));
    click(form->Button2);
    ASSERT_EQ(errors.boxes().size(), 1u);
    EXPECT_EQ(form->windowHandle()->title(), path("draft[*].bmp"));
}

TEST_F(LoadSave, APictureWiderThanTheWindowScrolls) {
    BmpFixture wide;
    wide.width = 1500;
    wide.height = 1;
    // 1500 pixels of 3 bytes make a 4500-byte row, already a multiple of four, so the row needs no
    // padding.
    wide.pixels = patternBytes(1500 * 3);
    writeFile(path("wide.bmp"), wide.bytes());
    auto* scrollArea = form->findChild<QScrollArea*>();
    ASSERT_NE(scrollArea, nullptr);
    EXPECT_FALSE(scrollArea->horizontalScrollBar()->isVisible());

    answerOpenDialog(path("wide.bmp"));
    click(form->Button2);
    // Lets queued layout events run, so the scroll bar's visibility is updated before it is
    // checked.
    QTest::qWait(0);
    EXPECT_TRUE(scrollArea->horizontalScrollBar()->isVisible());
    // The scroll position stays at the start, so the display keeps its layout place.
    EXPECT_EQ(form->Image1->mapTo(form.get(), QPoint(0, 0)), QPoint(192, 24));
}

}  // namespace
}  // namespace recolor::testing
