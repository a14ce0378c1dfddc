/*
 * Checks the window right after start-up against its fixed design. It covers the window size, the
 * place and text of each fixed-size component and label, and the captions, fonts and field values.
 * It also covers the filter settings read from the fields, the swatch colours they give, the
 * sample picture held by the display and the model, how the display paints it, and the tab order.
 * Every test uses the plain WindowTest fixture, so the window is shown and active and error boxes
 * are captured. Places are logical pixels relative to the window, and grab sizes are asserted in
 * those same units.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <array>

#include "window_fixture.h"

namespace recolor::testing {
namespace {

using StartUp = WindowTest;

TEST_F(StartUp, ClientAreaAndFixedSizeComponentsSitExactlyWhereTheLayoutPutsThem) {
    EXPECT_EQ(form->size(), QSize(1372, 939));
    // The expected rect of each fixed-size component, in window coordinates.
    const struct {
        QWidget* component;
        QRect geometry;
    } fixedSize[] = {
        {form->Image1, {192, 24, 1169, 908}}, {form->Shape1, {54, 24, 90, 31}},
        {form->Shape2, {54, 185, 90, 31}},    {form->Button2, {16, 488, 157, 33}},
        {form->Edit1, {16, 86, 49, 27}},      {form->Button4, {16, 893, 157, 33}},
        {form->Button1, {8, 831, 178, 34}},   {form->Edit4, {73, 305, 52, 27}},
        {form->Edit2, {71, 86, 49, 27}},      {form->Edit3, {126, 86, 49, 27}},
        {form->Button5, {16, 736, 157, 33}},  {form->Button6, {16, 381, 159, 33}},
        {form->Button3, {16, 552, 157, 33}},  {form->Edit5, {16, 247, 49, 27}},
        {form->Edit6, {71, 247, 49, 27}},     {form->Edit7, {126, 247, 49, 27}},
        {form->Button7, {16, 591, 157, 34}},  {form->Button8, {16, 631, 157, 34}},
        {form->Button9, {16, 671, 157, 34}},
    };
    for (const auto& c : fixedSize) {
        // Measured from the window's client area, so no scroll area frame may shift it.
        const QRect inForm(c.component->mapTo(form.get(), QPoint(0, 0)), c.component->size());
        EXPECT_EQ(inForm, c.geometry) << "expected at " << c.geometry.x() << "," << c.geometry.y();
        // Each component must also be shown, not only placed.
        EXPECT_TRUE(c.component->isVisible());
    }
    // Labels are checked only by top-left and text, so their sizes may follow the font.
    const struct {
        QLabel* label;
        QPoint topLeft;
        const char* text;
    } labels[] = {
        {form->Label1, {38, 61}, "R"},
        {form->Label4, {131, 305}, "%"},
        {form->Label5, {38, 280}, "かける色の透明度"},
        {form->Label2, {91, 61}, "G"},
        {form->Label3, {150, 61}, "B"},
        {form->Label6, {68, 469}, "BMPファイルのみです。"},
        {form->Label7, {79, 812}, "BMPファイルのみです。"},
        {form->Label8, {37, 119}, "乗算部分のフィルター"},
        {form->Label9, {38, 222}, "R"},
        {form->Label10, {91, 222}, "G"},
        {form->Label11, {150, 222}, "B"},
        {form->Label12, {37, 338}, "乗算部分のフィルター"},
    };
    for (const auto& c : labels) {
        EXPECT_EQ(c.label->mapTo(form.get(), QPoint(0, 0)), c.topLeft) << c.text;
        EXPECT_EQ(c.label->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(c.label->isVisible()) << c.text;
    }
    // Image2 and Image3 keep their geometry but stay hidden.
    EXPECT_FALSE(form->Image2->isVisible());
    EXPECT_FALSE(form->Image3->isVisible());
    EXPECT_EQ(form->Image2->geometry(), QRect(1119, 111, 105, 105));
    EXPECT_EQ(form->Image3->geometry(), QRect(1119, 252, 105, 105));
}

TEST_F(StartUp, CaptionsTextsAndFonts) {
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("乗算＆加算色変換ソフト　BMP画像用　サンプル写真: Trevor "
                             "\"Freespace\" (CC BY 4.0)"));
    // No button may be a default or auto-default button, so Return in a field clicks nothing,
    // which the keyboard tests rely on.
    const struct {
        QPushButton* button;
        const char* caption;
        int fontPixels;
    } buttons[] = {
        {form->Button2, "画像ファイルの読み込み", 12},
        {form->Button4, "close", 13},
        {form->Button1, "変換後の画像を名前を付けて保存", 11},
        {form->Button5, "元の画像に戻す", 11},
        {form->Button6, "かぶせる色と透明度を決める", 11},
        {form->Button3, "乗算色変換 (1)", 11},
        {form->Button7, "加算色変換 (2)", 11},
        {form->Button8, "乗算・加算色変換 (1) to (2)", 11},
        {form->Button9, "加算・乗算色変換 (2) to (1)", 11},
    };
    for (const auto& c : buttons) {
        EXPECT_EQ(c.button->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.button->font().pixelSize(), c.fontPixels) << c.caption;
        EXPECT_FALSE(c.button->autoDefault() || c.button->isDefault()) << c.caption;
        EXPECT_TRUE(c.button->toolTip().isEmpty());
    }
    const struct {
        QLineEdit* field;
        const char* text;
    } fields[] = {{form->Edit1, "255"}, {form->Edit2, "0"},   {form->Edit3, "0"},
                  {form->Edit5, "0"},   {form->Edit6, "255"}, {form->Edit7, "255"},
                  {form->Edit4, "50"}};
    for (const auto& c : fields) {
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.text));
        // Only the horizontal part of the alignment is compared, so vertical flags do not matter.
        EXPECT_EQ(c.field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        EXPECT_EQ(c.field->font().pixelSize(), 16);
    }
    EXPECT_EQ(form->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->Label5->font().pixelSize(), 16);
    EXPECT_EQ(form->Label6->font().pixelSize(), 11);
}

TEST_F(StartUp, SettingsReadOnceSoTheSwatchesShowTheFieldColours) {
    const FilterSettings& s = form->model().settings();
    // The seven settings equal the fields' start values, in the order Edit1 to Edit3, Edit5 to
    // Edit7, then Edit4.
    EXPECT_EQ((std::array{s.rr, s.gg, s.bb, s.rra, s.gga, s.bba, s.tt}),
              (std::array{255, 0, 0, 0, 255, 255, 50}));
    // A brush colour keeps red in the low byte: 255 is red from Edit1 to Edit3's (255, 0, 0), as
    // the red fill below shows. 16776960 is 0xFFFF00, green and blue 255 with red 0, from Edit5 to
    // Edit7.
    EXPECT_EQ(form->Shape1->brushColour(), 255);
    EXPECT_EQ(form->Shape2->brushColour(), 16776960);
    EXPECT_TRUE(errors.boxes().empty());

    const QImage swatch = form->Shape1->grab().toImage();
    // Black outline at the corners (0, 0) and (89, 30) of the 90 by 31 swatch, with red fill
    // inside.
    EXPECT_EQ(swatch.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(swatch.pixelColor(89, 30), QColor(Qt::black));
    EXPECT_EQ(swatch.pixelColor(45, 15), QColor(255, 0, 0));
}

TEST_F(StartUp, TheDisplayAndBothPicturesOfTheModelHoldTheSamplePhotograph) {
    const Picture& display = form->Image1->picture();
    ASSERT_EQ(display.width(), 1152);
    ASSERT_EQ(display.height(), 768);
    EXPECT_EQ(display.bitsPerPixel(), 24);
    // Checks every seventh row and fifth column; ASSERT stops at the first mismatch, so a wrong
    // picture gives one failure instead of thousands.
    for (std::int32_t y = 0; y < 768; y += 7) {
        for (std::int32_t x = 0; x < 1152; x += 5) {
            ASSERT_EQ(rgbOf(display.pixel(x, y)), samplePixel(x, y)) << x << "," << y;
        }
    }
    // Both model pictures must equal the display, but only the working picture is required to
    // share its pixel buffer with it.
    EXPECT_TRUE(samePixels(form->model().original().picture, display));
    EXPECT_TRUE(samePixels(form->model().working().picture, display));
    EXPECT_TRUE(display.sharesPixelsWith(form->model().working().picture));
}

TEST_F(StartUp, DisplayPaintsThePictureAtNaturalSizeAndLeavesTheRestToTheBackground) {
    // The display is larger than the picture, 1169 by 908 against 1152 by 768, so its right 17
    // columns and bottom 140 rows show the background.
    const QImage shown = form->Image1->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(1169, 908));
    const auto colourAt = [&](int x, int y) {
        const QColor c = shown.pixelColor(x, y);
        return Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                   static_cast<std::uint8_t>(c.blue())};
    };
    EXPECT_EQ(colourAt(0, 0), samplePixel(0, 0));
    EXPECT_EQ(colourAt(1151, 767), samplePixel(1151, 767));
    EXPECT_EQ(colourAt(600, 400), samplePixel(600, 400));
    const QColor background = form->palette().color(QPalette::Button);
    EXPECT_EQ(shown.pixelColor(1152, 0), background);
    EXPECT_EQ(shown.pixelColor(1168, 907), background);
    EXPECT_EQ(shown.pixelColor(0, 768), background);
}

TEST_F(StartUp, Button2HasTheFocusAndTabWalksTheFixedOrderBothWays) {
    // The expected focus order from Button2. The index wraps with i % chain.size(), so the
    // sixteenth Tab must bring the focus back to Button2.
    const std::vector<QWidget*> chain = {
        form->Button2, form->Edit1,   form->Button4, form->Button1, form->Edit4, form->Edit2,
        form->Edit3,   form->Button5, form->Button6, form->Button3, form->Edit5, form->Edit6,
        form->Edit7,   form->Button7, form->Button8, form->Button9};
    ASSERT_EQ(QApplication::focusWidget(), form->Button2);
    for (std::size_t i = 1; i <= chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), chain[i % chain.size()]) << "tab " << i;
    }
    // Walks from the last entry down to index 0: the first Backtab from Button2 goes to Button9,
    // and the last one lands on Button2.
    for (std::size_t i = chain.size(); i-- > 0;) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), chain[i]) << "back tab to " << i;
    }
}

}  // namespace
}  // namespace recolor::testing
