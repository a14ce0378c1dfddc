/*
 * Tests the window's conversion buttons by typing into fields, clicking, and checking every
 * displayed pixel against the sample photograph mapped one channel at a time. The expected values
 * are worked out here, independently of the program's conversion code, with nearest giving the
 * rounding. expectSampleMapped also requires the working picture to hold the same pixels. Clicking
 * Button5 brings back the loaded picture; the tests show that conversions build on the last result
 * until then.
 */
#include <QTest>
#include <cmath>
#include <functional>

#include "window_fixture.h"

namespace recolor::testing {
namespace {

using ChannelMap = std::function<int(int channel)>;

// Nearest integer, halfway cases to the even one (the default rounding mode).
int nearest(double quotient) { return static_cast<int>(std::nearbyint(quotient)); }

// nearest uses half-to-even rounding, so 127.5 becomes 128 and 0.5 becomes 0.
class ConversionButtons : public WindowTest {
  protected:
    // Every pixel of the display, compared with the sample photograph mapped channel by channel;
    // the working picture must hold the same result.
    void expectSampleMapped(const ChannelMap& red, const ChannelMap& green,
                            const ChannelMap& blue) {
        // 1152 x 768 is the size of the sample photograph.
        const Picture& display = form->Image1->picture();
        ASSERT_EQ(display.width(), 1152);
        ASSERT_EQ(display.height(), 768);
        for (std::int32_t y = 0; y < 768; ++y) {
            for (std::int32_t x = 0; x < 1152; ++x) {
                const Rgb s = samplePixel(x, y);
                const Rgb expected{static_cast<std::uint8_t>(red(s.red)),
                                   static_cast<std::uint8_t>(green(s.green)),
                                   static_cast<std::uint8_t>(blue(s.blue))};
                // An assertion stops at the first wrong pixel rather than reporting up to 884,736
                // failures.
                ASSERT_EQ(rgbOf(display.pixel(x, y)), expected) << x << "," << y;
            }
        }
        EXPECT_TRUE(samePixels(form->Image3->picture(), display));
    }

    void expectSample() {
        // kSame is declared only after this class, so the identity map is written out again here.
        const ChannelMap same = [](int c) { return c; };
        expectSampleMapped(same, same, same);
    }
};

const ChannelMap kZero = [](int) { return 0; };
const ChannelMap kSame = [](int c) { return c; };

TEST_F(ConversionButtons, MultiplyWithTheStartSettingsKeepsRedAndClearsGreenAndBlue) {
    click(form->Button3);
    EXPECT_TRUE(errors.boxes().empty());
    expectSampleMapped(kSame, kZero, kZero);
    // A corner, a point inside the picture and the far corner show that the loaded picture is left
    // as it was.
    for (const auto& [x, y] : {std::pair{0, 0}, {10, 10}, {1151, 767}}) {
        EXPECT_EQ(rgbOf(form->Image2->picture().pixel(x, y)), samplePixel(x, y));  // untouched
    }
}

TEST_F(ConversionButtons, ConversionsAccumulateUntilRevert) {
    for (QWidget* field : {form->Edit1, form->Edit2, form->Edit3}) typeInto(field, "128");
    // For example, 255 becomes 128 after one pass and 64 after two (128·128/255 is 64.25); 200
    // becomes 100 (100.39).
    const ChannelMap once = [](int c) { return nearest(c * 128 / 255.0); };
    const ChannelMap twice = [&](int c) { return once(once(c)); };

    click(form->Button3);
    click(form->Button3);
    expectSampleMapped(twice, twice, twice);

    click(form->Button5);
    expectSample();
    // A revert makes the display share the loaded picture's pixels instead of copying them.
    EXPECT_TRUE(form->Image1->picture().sharesPixelsWith(form->Image2->picture()));

    click(form->Button3);  // starts again from the original, not from the last result
    expectSampleMapped(once, once, once);
    EXPECT_TRUE(errors.boxes().empty());
}

TEST_F(ConversionButtons, RevertReadsNoFieldAndRightAfterStartChangesNothing) {
    // Edit2 now holds text that is not a number, but a revert reads no field, so no box appears
    // and the swatch keeps its colour.
    typeInto(form->Edit2, "abc");
    click(form->Button5);
    EXPECT_TRUE(errors.boxes().empty());
    EXPECT_EQ(form->Shape1->brushColour(), 255);
    expectSample();
}

TEST_F(ConversionButtons, AdditiveBlendsHalfAndHalfWithTheOverlayColour) {
    click(form->Button7);
    const ChannelMap overlayNone = [](int c) { return nearest(c * 50 / 100.0); };
    // With the overlay weighted at 50, black green becomes 12750/100 = 127.5, which rounds to 128.
    const ChannelMap overlayFull = [](int c) { return nearest((c * 50 + 50 * 255) / 100.0); };
    expectSampleMapped(overlayNone, overlayFull, overlayFull);
}

TEST_F(ConversionButtons, TheTwoChainedOrdersGiveDifferentPictures) {
    const ChannelMap halfRed = [](int c) { return nearest(c / 2.0); };
    click(form->Button8);  // multiply clears green and blue, the blend then lifts them to 127.5
    expectSampleMapped(
        halfRed, [](int) { return 128; }, [](int) { return 128; });

    click(form->Button5);
    click(form->Button9);  // the blend first, then the multiply clears green and blue
    expectSampleMapped(halfRed, kZero, kZero);
    EXPECT_TRUE(errors.boxes().empty());
}

TEST_F(ConversionButtons, ABadFieldShowsOneBoxChangesNoPictureAndTheWindowCarriesOn) {
    typeInto(form->Edit1, "100");
    typeInto(form->Edit2, "abc");
    // Copies of a Picture are kept so that sharesPixelsWith can show that no new picture replaced
    // the old one.
    const Picture displayBefore = form->Image1->picture();
    const Picture workingBefore = form->Image3->picture();

    click(form->Button8);

    ASSERT_EQ(errors.boxes().size(), 1u);
    EXPECT_EQ(errors.boxes()[0].caption, QStringLiteral("app_tests"));
    EXPECT_EQ(errors.boxes()[0].text, QStringLiteral("''abc'' は整数ではありません."));
    EXPECT_TRUE(form->Image1->picture().sharesPixelsWith(displayBefore));
    EXPECT_TRUE(form->Image3->picture().sharesPixelsWith(workingBefore));
    EXPECT_EQ(form->filterSettings().rr, 100);  // read before the bad field
    EXPECT_EQ(form->Shape1->brushColour(), 255);
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("abc"));

    typeInto(form->Edit2, "0");
    typeInto(form->Edit1, "255");
    click(form->Button3);
    // The count stays at one because the later valid click opens no further box.
    EXPECT_EQ(errors.boxes().size(), 1u);
    expectSampleMapped(kSame, kZero, kZero);
}

TEST_F(ConversionButtons, SettingsButtonCapsTheTransparencyAndRecoloursTheSwatches) {
    typeInto(form->Edit4, "150");
    typeInto(form->Edit1, "-1");
    typeInto(form->Edit2, "255");
    typeInto(form->Edit7, "256");
    typeInto(form->Edit6, "0");
    click(form->Button6);
    // The transparency of 150 is capped to 100 and written back into the field.
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("100"));
    EXPECT_EQ(form->filterSettings().tt, 100);
    // Each swatch colour is red + green·256 + blue·65536 of the raw field values: -1 + 255·256 =
    // 65279, and 256·65536 = 16777216.
    EXPECT_EQ(form->Shape1->brushColour(), 65279);
    EXPECT_EQ(form->Shape2->brushColour(), 16777216);
    // The settings button changes no picture.
    EXPECT_TRUE(form->Image1->picture().sharesPixelsWith(form->Image2->picture()));

    click(form->Button7);  // a transparency of 100 keeps every pixel
    expectSample();
}

}  // namespace
}  // namespace recolor::testing
