#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "convert/conversion_pass.h"
#include "tests/formats/bmp/bmp_fixture_support.h"
#include "window_fixture.h"

namespace recolor::testing {
namespace {

// AddressSanitizer holds freed blocks back on purpose, so resident memory tells nothing there.
#if defined(__SANITIZE_ADDRESS__)
#define FREED_MEMORY_IS_HELD_BACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FREED_MEMORY_IS_HELD_BACK 1
#endif
#endif
#ifdef FREED_MEMORY_IS_HELD_BACK
constexpr bool kFreedMemoryIsReused = false;
#else
constexpr bool kFreedMemoryIsReused = true;
#endif

// Resident memory of this process in bytes.
std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t totalPages = 0, residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * sysconf(_SC_PAGESIZE);
}

std::vector<std::uint8_t> patternBmp(std::int32_t width, std::int32_t height) {
    BmpFixture bmp;
    bmp.width = width;
    bmp.height = height;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    bmp.pixels = patternBytes(rowBytes * static_cast<std::size_t>(height));
    return bmp.bytes();
}

class DisplayLimits : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        scrollArea = form->findChild<QScrollArea*>();
        ASSERT_NE(scrollArea, nullptr);
        background = form->palette().color(QPalette::Button);
    }

    void load(const char* name, const std::vector<std::uint8_t>& bytes) {
        const QString path = QDir(folder.path()).filePath(name);
        writeFile(path, bytes);
        answerOpenDialog(path);
        click(form->Button2);
        QTest::qWait(0);  // let the scroll area take up the new size
    }

    QImage shownWindow() { return form->grab().toImage(); }

    QTemporaryDir folder;
    QScrollArea* scrollArea = nullptr;
    QColor background;
};

TEST_F(DisplayLimits, OnePixelPictureShowsOnePixelAndGoesThroughEveryButton) {
    load("dot.bmp", patternBmp(1, 1));
    ASSERT_TRUE(errors.boxes().empty());
    EXPECT_EQ(form->Image1->geometry(), QRect(192, 24, 1, 1));
    const Rgb dot = rgbOf(form->Image1->picture().pixel(0, 0));
    QImage shown = shownWindow();
    EXPECT_EQ(shownAt(shown, 192, 24), dot);
    EXPECT_EQ(shown.pixelColor(193, 24), background);
    EXPECT_EQ(shown.pixelColor(192, 25), background);

    click(form->Button8);
    click(form->Button9);
    EXPECT_NE(rgbOf(form->Image1->picture().pixel(0, 0)), dot);
    click(form->Button5);
    EXPECT_EQ(rgbOf(form->Image1->picture().pixel(0, 0)), dot);
    const QString saved = QDir(folder.path()).filePath("dot-again.bmp");
    answerSaveDialog(saved);
    click(form->Button1);
    EXPECT_EQ(QFileInfo(saved).size(), 58);  // headers and one padded row
    EXPECT_TRUE(errors.boxes().empty());
}

TEST_F(DisplayLimits, AnEmptyPictureLeavesTheWholeDisplayToTheBackground) {
    load("empty.bmp", {});
    ASSERT_TRUE(errors.boxes().empty());
    ASSERT_EQ(form->Image1->size(), QSize(0, 0));
    const QImage shown = shownWindow();
    for (const auto& [x, y] : {std::pair{192, 24}, {700, 400}, {1343, 791}}) {
        EXPECT_EQ(shown.pixelColor(x, y), background) << x << "," << y;
    }
    EXPECT_FALSE(scrollArea->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scrollArea->verticalScrollBar()->isVisible());
}

TEST_F(DisplayLimits, APictureLargerThanTheScreenScrollsToEitherEnd) {
    load("large.bmp", patternBmp(3001, 2003));
    ASSERT_TRUE(errors.boxes().empty());
    const Picture& picture = form->Image1->picture();
    EXPECT_EQ(form->Image1->size(), QSize(3001, 2003));
    QScrollBar* across = scrollArea->horizontalScrollBar();
    QScrollBar* down = scrollArea->verticalScrollBar();
    ASSERT_TRUE(across->isVisible());
    ASSERT_TRUE(down->isVisible());
    QWidget* viewport = scrollArea->viewport();
    EXPECT_EQ(across->maximum(), 192 + 3001 - viewport->width());
    EXPECT_EQ(down->maximum(), 24 + 2003 - viewport->height());

    across->setValue(across->maximum());
    down->setValue(down->maximum());
    QImage shown = viewport->grab().toImage();
    EXPECT_EQ(shownAt(shown, viewport->width() - 1, viewport->height() - 1),
              rgbOf(picture.pixel(3000, 2002)));
    EXPECT_EQ(shownAt(shown, 0, 0),
              rgbOf(picture.pixel(3001 - viewport->width(), 2003 - viewport->height())));

    across->setValue(0);
    down->setValue(0);
    EXPECT_EQ(form->Image1->mapTo(form.get(), QPoint(0, 0)), QPoint(192, 24));
    shown = shownWindow();
    EXPECT_EQ(shownAt(shown, 192, 24), rgbOf(picture.pixel(0, 0)));
    EXPECT_EQ(shownAt(shown, 193, 25), rgbOf(picture.pixel(1, 1)));
    EXPECT_EQ(form->Button2->mapTo(form.get(), QPoint(0, 0)), QPoint(16, 488));

    form->Button9->setFocus(Qt::TabFocusReason);  // the scroll bars take no part in Tab
    QTest::keyClick(form->Button9, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button2);
}

// What the screen shows: the window's backing store, which scrolling updates by moving what
// it already holds and painting only the strip it uncovers (a grab would paint it all anew).
QImage onScreen(QWidget* window) { return window->screen()->grabWindow(window->winId()).toImage(); }

TEST_F(DisplayLimits, AConvertedLargePictureShowsItsOwnPixelsAtEveryEdgeAsItScrolls) {
    load("large.bmp", patternBmp(3001, 2003));
    const Picture loaded = form->Image1->picture();
    typeInto(form->Edit2, "200");
    typeInto(form->Edit3, "100");
    click(form->Button3);
    const Picture& converted = form->Image1->picture();
    ASSERT_TRUE(errors.boxes().empty());
    ASSERT_FALSE(converted.sharesPixelsWith(loaded));
    QWidget* viewport = scrollArea->viewport();
    const auto expectShownAsConverted = [&](const char* where) {
        QTest::qWait(0);
        const QImage shown = onScreen(form.get());
        const int right = viewport->width() - 1, bottom = viewport->height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom),
                                    QPoint(right, bottom), QPoint(right / 2, bottom / 2)}) {
            const QPoint at = form->Image1->mapFrom(viewport, corner);
            if (at.x() < 0 || at.y() < 0) continue;  // left of or above the picture
            const Rgb expected = rgbOf(converted.pixel(at.x(), at.y()));
            ASSERT_NE(expected, rgbOf(loaded.pixel(at.x(), at.y())));
            EXPECT_EQ(shownAt(shown, viewport->mapTo(form.get(), corner)), expected)
                << where << ", picture pixel " << at.x() << "," << at.y();
        }
    };
    expectShownAsConverted("at the start");
    QScrollBar* across = scrollArea->horizontalScrollBar();
    QScrollBar* down = scrollArea->verticalScrollBar();
    // Uneven steps, so that every scroll uncovers a strip that no earlier paint lined up with.
    const auto scrollTo = [&](QScrollBar* bar, int end) {
        while (bar->value() != end) {
            bar->setValue(end > bar->value() ? std::min(end, bar->value() + 97)
                                             : std::max(end, bar->value() - 97));
            QTest::qWait(0);
        }
    };
    scrollTo(across, across->maximum());
    expectShownAsConverted("at the right edge");
    scrollTo(down, down->maximum());
    expectShownAsConverted("at the bottom right corner");
    scrollTo(across, 0);
    expectShownAsConverted("at the bottom edge, left");
    scrollTo(down, 0);
    expectShownAsConverted("back at the top left corner");
    EXPECT_TRUE(errors.boxes().empty());
}

TEST_F(DisplayLimits, ManyConversionsInARowKeepTheSlotsSharingAndMemoryFlat) {
    const Picture original = form->model().original().picture;
    const auto pass = [&](QWidget* button) {
        click(button);
        form->Image1->repaint();  // the display converts its picture for the screen too
        ASSERT_TRUE(form->Image1->picture().sharesPixelsWith(form->model().working().picture));
        ASSERT_FALSE(form->Image1->picture().sharesPixelsWith(original));
        ASSERT_TRUE(form->model().original().picture.sharesPixelsWith(original));
    };
    typeInto(form->Edit2, "200");
    typeInto(form->Edit3, "200");
    pass(form->Button3);
    const std::int64_t afterOne = residentBytes();
    for (int i = 1; i < 100; ++i) pass(i % 2 ? form->Button7 : form->Button3);
    const std::int64_t afterHundred = residentBytes();
    if (kFreedMemoryIsReused) {
        EXPECT_LT(afterHundred - afterOne, std::int64_t{4} << 20)
            << "grew from " << afterOne << " to " << afterHundred << " bytes";
    }
    click(form->Button5);
    EXPECT_TRUE(form->Image1->picture().sharesPixelsWith(original));
    EXPECT_TRUE(form->model().working().picture.sharesPixelsWith(original));
    EXPECT_TRUE(errors.boxes().empty());
}

// The first conversion after a load or a revert cannot rewrite in place, as the original
// shares the working picture's pixels: it writes into a store whose pages are already in
// memory, and must give the same pixels as any other conversion.
TEST_F(DisplayLimits, TheFirstConversionAfterALoadOrARevertWritesIntoTheSpareStore) {
    load("large.bmp", patternBmp(1200, 800));  // over 2 MiB: worth preparing a store for
    ASSERT_TRUE(errors.boxes().empty());
    const Picture original = form->model().original().picture;
    typeInto(form->Edit2, "150");
    typeInto(form->Edit5, "40");
    const auto expectConverted = [&](const char* when) {
        Picture expected = original;
        convertPicture(expected, additiveTables(form->model().settings()));
        EXPECT_TRUE(samePixels(form->Image1->picture(), expected)) << when;
        EXPECT_TRUE(form->Image1->picture().sharesPixelsWith(form->model().working().picture))
            << when;
        EXPECT_TRUE(form->model().original().picture.sharesPixelsWith(original)) << when;
    };

    SpareStore& spare = form->model().spareStore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spare.ready(); }, 10000));
    click(form->Button5);  // a revert with nothing to let go of keeps the prepared store
    EXPECT_TRUE(spare.ready());
    click(form->Button7);
    EXPECT_FALSE(spare.ready());
    expectConverted("after the load");

    const std::uint8_t* working = form->model().working().picture.pixelBytes().data();
    click(form->Button5);
    EXPECT_TRUE(form->Image1->picture().sharesPixelsWith(original));
    EXPECT_TRUE(form->model().working().picture.sharesPixelsWith(original));
    EXPECT_TRUE(spare.ready());
    click(form->Button7);
    EXPECT_EQ(form->model().working().picture.pixelBytes().data(), working);
    expectConverted("after the revert");

    // A click straight after a load, whether or not the store is made yet: the same pixels,
    // and nothing held afterwards.
    load("large.bmp", patternBmp(1200, 800));
    const Picture reloaded = form->model().original().picture;
    click(form->Button7);
    EXPECT_FALSE(spare.ready());
    Picture expected = reloaded;
    convertPicture(expected, additiveTables(form->model().settings()));
    EXPECT_TRUE(samePixels(form->Image1->picture(), expected));
    EXPECT_TRUE(form->model().original().picture.sharesPixelsWith(reloaded));

    // A new load drops what was prepared for the old picture.
    load("small.bmp", patternBmp(5, 3));
    EXPECT_FALSE(spare.ready());
    EXPECT_TRUE(errors.boxes().empty());
}

// A 1-bit picture of 16384 x 16384 is 32 MiB of pixels, but would be 1 GiB as a whole screen
// image: the display must paint what it shows straight from the pixels.
TEST(PictureDisplay, AHugeLowDepthPictureIsPaintedOnlyWhereItIsShown) {
    Picture picture = Picture::create(16384, 16384, PixelFormat{1}, RowOrder::BottomUp,
                                      {TableEntry{0, 0, 0, 0}, TableEntry{255, 255, 255, 0}});
    picture.setPixel(10000, 9000, 0xFFFFFF);
    picture.setPixel(10001, 9001, 0xFFFFFF);
    PictureView view;
    view.setPicture({picture});
    view.resize(view.pictureSizeOnScreen());
    ASSERT_EQ(view.size(), QSize(16384, 16384));

    const std::int64_t before = residentBytes();
    const QImage part = view.grab(QRect(9999, 8999, 4, 4)).toImage();
    EXPECT_LT(residentBytes() - before, std::int64_t{64} << 20);
    ASSERT_EQ(part.size(), QSize(4, 4));
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    EXPECT_EQ(shownAt(part, 1, 1), white);
    EXPECT_EQ(shownAt(part, 2, 2), white);
    EXPECT_EQ(shownAt(part, 0, 0), black);
    EXPECT_EQ(shownAt(part, 2, 1), black);
}

}  // namespace
}  // namespace recolor::testing
