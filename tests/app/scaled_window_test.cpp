// The window on whatever screen density QT_SCALE_FACTOR gives it; ctest runs these at twice
// the density. Positions are logical pixels, grabbed images are device pixels.
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "tests/formats/bmp/bmp_fixture_support.h"
#include "window_fixture.h"

namespace recolor::testing {
namespace {

class ScaledWindow : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // ratio is the whole number of device pixels per logical pixel, 2 when QT_SCALE_FACTOR is
        // 2. The assertion stops a run whose density differs from the variable, since positions
        // multiplied by ratio would then be wrong.
        ratio = qRound(form->devicePixelRatioF());
        ASSERT_EQ(form->devicePixelRatioF(),
                  qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
        // The Button palette colour is what the display paints where the picture does not reach.
        background = form->palette().color(QPalette::Button);
    }

    QImage shownWindow() {
        QImage shown = form->grab().toImage();
        // A grab is in device pixels, so the 1372 by 939 window grabs as 2744 by 1878 at ratio 2.
        EXPECT_EQ(shown.size(), form->size() * ratio);
        return shown;
    }

    int ratio = 1;
    QColor background;
};

TEST_F(ScaledWindow, TheLayoutScalesInProportionAndNoComponentOverlapsAnother) {
    // Logical sizes and places are the same as at density 1.
    EXPECT_EQ(form->size(), QSize(1372, 939));
    EXPECT_EQ(form->Button2->mapTo(form.get(), QPoint(0, 0)), QPoint(16, 488));
    EXPECT_EQ(form->Image1->geometry(), QRect(192, 24, 1169, 908));

    const QImage shown = shownWindow();
    // The multiply swatch: outline on its corners, red inside, all at device positions.
    EXPECT_EQ(shown.pixelColor(54 * ratio, 24 * ratio), QColor(Qt::black));
    // The last device pixel inside the swatch's 90 by 31 rect, which is (287, 109) at ratio 2.
    EXPECT_EQ(shown.pixelColor(144 * ratio - 1, 55 * ratio - 1), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(99 * ratio, 40 * ratio), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(55 * ratio - 1, 40 * ratio), QColor(Qt::black));  // one layout
    EXPECT_EQ(shown.pixelColor(55 * ratio, 40 * ratio), QColor(255, 0, 0));      // pixel thick

    std::vector<QWidget*> shownComponents;
    for (QWidget* child :
         form->Image1->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) shownComponents.push_back(child);
    }
    // Only the visible direct children of the display's parent count. With 31 of them, every pair
    // is compared: 465 comparisons.
    EXPECT_EQ(shownComponents.size(), 31u);
    for (std::size_t i = 0; i < shownComponents.size(); ++i) {
        for (std::size_t j = i + 1; j < shownComponents.size(); ++j) {
            const QWidget* a = shownComponents[i];
            const QWidget* b = shownComponents[j];
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->metaObject()->className() << " at " << a->x() << "," << a->y() << " and "
                << b->metaObject()->className() << " at " << b->x() << "," << b->y();
        }
    }
}

TEST_F(ScaledWindow, TheSampleIsShownOnePicturePixelPerDevicePixel) {
    const QImage shown = shownWindow();
    // The display's top-left in device pixels, (384, 48) at ratio 2.
    const int left = 192 * ratio, top = 24 * ratio;
    // Picture pixel (x, y) must land on device pixel (left + x, top + y). The picture is drawn
    // unscaled in device pixels, so at ratio 2 it covers only about half the control each way.
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}, {601, 333}, {1151, 767}}) {
        EXPECT_EQ(shownAt(shown, left + x, top + y), samplePixel(x, y)) << x << "," << y;
    }
    // The control keeps its design size in logical pixels, so more of it is background.
    EXPECT_EQ(shown.pixelColor(left + 1152, top), background);
    EXPECT_EQ(shown.pixelColor(left, top + 768), background);
    // The control's last device pixel, (2721, 1863) at ratio 2.
    EXPECT_EQ(shown.pixelColor((192 + 1169) * ratio - 1, (24 + 908) * ratio - 1), background);
}

TEST_F(ScaledWindow, ALoadedPictureSizesTheControlSoTheScrollRangeMatchesThePicture) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath("odd.bmp");
    constexpr int kWidth = 3001, kHeight = 2003;  // odd, so a half logical pixel is left over
    BmpFixture bmp;
    bmp.width = kWidth;
    bmp.height = kHeight;
    // Each row is 9003 bytes rounded up to 9004, a multiple of four, repeated for 2003 rows.
    bmp.pixels = patternBytes((kWidth * 3 + 3) / 4 * 4 * std::size_t{kHeight});
    writeFile(path, bmp.bytes());
    answerOpenDialog(path);
    click(form->Button2);
    QTest::qWait(0);
    ASSERT_TRUE(errors.boxes().empty());
    const Picture& picture = form->Image1->picture();

    // The size rounds up, so at ratio 2 the control is 1501 by 1002 logical pixels and all 3001 by
    // 2003 device pixels fit in it.
    const QSize control((kWidth + ratio - 1) / ratio, (kHeight + ratio - 1) / ratio);
    EXPECT_EQ(form->Image1->geometry(), QRect(QPoint(192, 24), control));
    auto* scrollArea = form->findChild<QScrollArea*>();
    QScrollBar* across = scrollArea->horizontalScrollBar();
    QScrollBar* down = scrollArea->verticalScrollBar();
    QWidget* viewport = scrollArea->viewport();
    // The scroll range is the display's offset inside the scroll area plus its logical size, less
    // what the viewport shows.
    EXPECT_EQ(across->maximum(), 192 + control.width() - viewport->width());
    EXPECT_EQ(down->maximum(), 24 + control.height() - viewport->height());

    across->setValue(across->maximum());
    down->setValue(down->maximum());
    QImage shown = viewport->grab().toImage();
    // Scrolled to the end, the display's place in the viewport, turned into device pixels, gives
    // where the picture's last pixels must appear.
    const QPoint picturePlace = form->Image1->mapTo(viewport, QPoint(0, 0)) * ratio;
    EXPECT_EQ(shownAt(shown, picturePlace.x() + kWidth - 1, picturePlace.y() + kHeight - 1),
              rgbOf(picture.pixel(kWidth - 1, kHeight - 1)));
    // The neighbour of the last pixel shows that each device pixel carries its own picture pixel
    // rather than a repeated one.
    EXPECT_EQ(shownAt(shown, picturePlace.x() + kWidth - 2, picturePlace.y() + kHeight - 1),
              rgbOf(picture.pixel(kWidth - 2, kHeight - 1)));

    across->setValue(0);
    down->setValue(0);
    // Back at zero, the display sits at its layout place again.
    EXPECT_EQ(form->Image1->mapTo(form.get(), QPoint(0, 0)), QPoint(192, 24));
    shown = shownWindow();
    EXPECT_EQ(shownAt(shown, 192 * ratio, 24 * ratio), rgbOf(picture.pixel(0, 0)));
    EXPECT_EQ(shownAt(shown, 192 * ratio + 1, 24 * ratio), rgbOf(picture.pixel(1, 0)));
}

}  // namespace
}  // namespace recolor::testing
