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
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

// A 3 x 2 picture, bottom row first in the file: top row red, green, blue; bottom row greys.
std::vector<std::uint8_t> smallBmp() {
    BmpFixture bmp;
    bmp.width = 3;
    bmp.height = 2;
    bmp.pixels = {10, 10, 10,  20, 20,  20, 30,  30, 30, 0, 0, 0,   // bottom row + padding
                  0,  0,  255, 0,  255, 0,  255, 0,  0,  0, 0, 0};  // top row + padding
    return bmp.bytes();
}

class LoadSave : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        startCaption = form->windowTitle();
    }
    QString path(const char* name) const { return QDir(folder.path()).filePath(name); }

    void expectAllSlotsShare(const Picture& picture) {
        for (const PictureView* slot : {form->Image1, form->Image2, form->Image3}) {
            EXPECT_TRUE(slot->picture().sharesPixelsWith(picture));
        }
    }

    QTemporaryDir folder;
    QString startCaption;
};

TEST_F(LoadSave, CancelInEitherDialogChangesNothing) {
    const Picture before = form->Image1->picture();
    ScriptedDialog* open = answerOpenDialog(std::nullopt);
    ScriptedDialog* save = answerSaveDialog(std::nullopt);
    click(form->Button2);
    click(form->Button1);
    EXPECT_EQ(open->executed, 1);
    EXPECT_EQ(save->executed, 1);
    EXPECT_EQ(form->windowTitle(), startCaption);
    expectAllSlotsShare(before);
    EXPECT_EQ(form->Image1->size(), QSize(1169, 908));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(errors.boxes().empty());
}

TEST_F(LoadSave, LoadPutsThePictureIntoAllSlotsAndSizesTheDisplayToIt) {
    writeFile(path("small.bmp"), smallBmp());
    answerOpenDialog(path("small.bmp"));
    click(form->Button3);  // a conversion before the load is forgotten by it
    click(form->Button2);

    ASSERT_TRUE(errors.boxes().empty());
    EXPECT_EQ(form->windowTitle(), path("small.bmp"));
    const Picture& display = form->Image1->picture();
    ASSERT_EQ(display.width(), 3);
    ASSERT_EQ(display.height(), 2);
    EXPECT_EQ(display.pixel(0, 0), 255);
    EXPECT_EQ(display.pixel(1, 0), 255 << 8);
    EXPECT_EQ(display.pixel(2, 0), 255 << 16);
    EXPECT_EQ(display.pixel(2, 1), 0x1E1E1E);
    expectAllSlotsShare(display);
    EXPECT_EQ(form->Image1->geometry(), QRect(192, 24, 3, 2));

    click(form->Button3);
    EXPECT_EQ(form->Image1->picture().pixel(1, 0), 0);
    click(form->Button5);  // back to the loaded picture, not to the sample
    EXPECT_EQ(form->Image1->picture().pixel(1, 0), 255 << 8);
    EXPECT_EQ(form->Image1->picture().width(), 3);
}

// The sizes a widget goes through, one for each resize it is told of.
class ResizeLog : public QObject {
  public:
    std::vector<QSize> sizes;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            sizes.push_back(static_cast<QResizeEvent*>(event)->size());
        }
        return false;
    }
};

TEST_F(LoadSave, TheDisplayTakesThePicturesHeightFirstThenItsWidth) {
    writeFile(path("small.bmp"), smallBmp());
    answerOpenDialog(path("small.bmp"));
    ResizeLog log;
    form->Image1->installEventFilter(&log);
    click(form->Button2);
    EXPECT_EQ(log.sizes, (std::vector<QSize>{{1169, 2}, {3, 2}}));
}

TEST_F(LoadSave, AFailedLoadSetsTheCaptionButKeepsEveryPicture) {
    writeFile(path("small.bmp"), smallBmp());
    const std::vector<std::uint8_t> notBmp = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o',
                                              'r', 'l', 'd', '!', '!', '!', '!', '!'};
    writeFile(path("notes.txt"), notBmp);
    ScriptedDialog* open = answerOpenDialog(path("small.bmp"));
    click(form->Button2);
    const Picture loaded = form->Image1->picture();

    open->answer = path("notes.txt");
    click(form->Button2);
    open->answer = path("missing.bmp");
    click(form->Button2);

    ASSERT_EQ(errors.boxes().size(), 2u);
    EXPECT_EQ(errors.boxes()[0].text, QStringLiteral("ビットマップ画像が無効です."));
    const QString openError = errors.boxes()[1].text;
    EXPECT_TRUE(openError.startsWith(QStringLiteral("ファイル ") + path("missing.bmp")))
        << openError.toStdString();
    EXPECT_TRUE(openError.endsWith(u' ')) << "no full stop after the open error";
    EXPECT_EQ(form->windowTitle(), path("missing.bmp"));
    EXPECT_EQ(open->FileName(), path("missing.bmp"));
    expectAllSlotsShare(loaded);
    EXPECT_EQ(form->Image1->size(), QSize(3, 2));
}

TEST_F(LoadSave, AnEmptyFileLoadsAsAnEmptyPictureThatRevertsAndSavesAsAnEmptyFile) {
    writeFile(path("empty.bmp"), {});
    answerOpenDialog(path("empty.bmp"));
    answerSaveDialog(path("empty-again.bmp"));
    click(form->Button2);
    click(form->Button3);
    click(form->Button5);
    click(form->Button1);
    EXPECT_TRUE(errors.boxes().empty());
    EXPECT_TRUE(form->Image1->picture().empty());
    EXPECT_EQ(form->Image1->size(), QSize(0, 0));
    EXPECT_TRUE(form->Image3->picture().empty());
    EXPECT_TRUE(QFileInfo::exists(path("empty-again.bmp")));
    EXPECT_EQ(QFileInfo(path("empty-again.bmp")).size(), 0);
    form->repaint();  // nothing to paint, and no failure for it
}

TEST_F(LoadSave, TheCaptionShowsAPathWithQtsModifiedMarkerAsItIs) {
    answerOpenDialog(path("draft[*].bmp"));
    click(form->Button2);
    ASSERT_EQ(errors.boxes().size(), 1u);
    EXPECT_EQ(form->windowHandle()->title(), path("draft[*].bmp"));
}

TEST_F(LoadSave, SavingRightAfterStartWritesTheSamplesBytes) {
    ScriptedDialog* save = answerSaveDialog(path("out.bmp"));
    click(form->Button1);
    EXPECT_TRUE(errors.boxes().empty());
    EXPECT_EQ(save->executed, 1);
    EXPECT_EQ(form->windowTitle(), path("out.bmp"));
    EXPECT_TRUE(fileBytes(path("out.bmp")) == sampleFileBytes());
}

TEST_F(LoadSave, SavingANameWithoutExtensionWritesExactlyThatName) {
    writeFile(path("picture"), {1, 2, 3});  // replaced without a question
    answerSaveDialog(path("picture"));
    click(form->Button3);
    click(form->Button1);
    EXPECT_TRUE(errors.boxes().empty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("picture")});
    const std::vector<std::uint8_t> written = fileBytes(path("picture"));
    ASSERT_EQ(written.size(), sampleFileBytes().size());
    const Picture reread = readPictureBytes(written);
    EXPECT_TRUE(samePixels(reread, form->Image1->picture()));
}

TEST_F(LoadSave, APictureWiderThanTheWindowScrolls) {
    BmpFixture wide;
    wide.width = 1500;
    wide.height = 1;
    wide.pixels = patternBytes(1500 * 3);
    writeFile(path("wide.bmp"), wide.bytes());
    auto* scrollArea = form->findChild<QScrollArea*>();
    ASSERT_NE(scrollArea, nullptr);
    EXPECT_FALSE(scrollArea->horizontalScrollBar()->isVisible());

    answerOpenDialog(path("wide.bmp"));
    click(form->Button2);
    QTest::qWait(0);
    EXPECT_TRUE(scrollArea->horizontalScrollBar()->isVisible());
    EXPECT_EQ(form->Image1->mapTo(form.get(), QPoint(0, 0)), QPoint(192, 24));
}

}  // namespace
}  // namespace recolor::testing
