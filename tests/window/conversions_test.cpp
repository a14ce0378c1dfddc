// The conversion buttons, the settings button and revert, on the model alone.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "fake_port.h"

namespace recolor::testing {
namespace {

using ChannelMap = std::function<int(int channel)>;
using enum ControlId;

// Nearest integer, halfway cases to the even one (the default rounding mode).
int nearest(double quotient) { return static_cast<int>(std::nearbyint(quotient)); }

// Channel maps that the conversions are compared against: kZero clears a channel, kSame leaves it
// as it was.
const ChannelMap kZero = [](int) { return 0; };
const ChannelMap kSame = [](int c) { return c; };

class Conversions : public ::testing::Test {
  protected:
    // Every pixel of the working picture, compared with the sample photograph mapped channel by
    // channel; the display must show those very pixels.
    void expectSampleMapped(const ChannelMap& red, const ChannelMap& green,
                            const ChannelMap& blue) {
        // The working picture must keep the sample's 1152 by 768 size before its pixels are
        // walked.
        const Picture& working = window.model.working().picture;
        ASSERT_EQ(working.width(), 1152);
        ASSERT_EQ(working.height(), 768);
        for (std::int32_t y = 0; y < 768; ++y) {
            for (std::int32_t x = 0; x < 1152; ++x) {
                const Rgb s = samplePixel(x, y);
                const Rgb expected{static_cast<std::uint8_t>(red(s.red)),
                                   static_cast<std::uint8_t>(green(s.green)),
                                   static_cast<std::uint8_t>(blue(s.blue))};
                // ASSERT stops at the first wrong pixel, so a failure reports one coordinate
                // instead of hundreds of thousands.
                ASSERT_EQ(rgbOf(working.pixel(x, y)), expected) << x << "," << y;
            }
        }
        expectDisplayShowsTheWorkingPicture();
    }

    void expectDisplayShowsTheWorkingPicture() {
        ASSERT_TRUE(port().shown.has_value());
        // The display must hold the working picture's own pixel store, not a copy.
        EXPECT_TRUE(port().shown->picture.sharesPixelsWith(window.model.working().picture));
    }

    void expectSample() { expectSampleMapped(kSame, kSame, kSame); }

    FakePort& port() { return window.port; }

    StartedWindow window;
};

TEST_F(Conversions, StartShowsTheSampleAndReadsTheSettingsOnce) {
    EXPECT_EQ(port().steps, (std::vector<std::string>{"picture", "colour 255", "colour 16776960"}));
    const FilterSettings& s = window.model.settings();
    EXPECT_EQ((std::array{s.rr, s.gg, s.bb, s.rra, s.gga, s.bba, s.tt}),
              (std::array{255, 0, 0, 0, 255, 255, 50}));
    // Right after start, the working picture and the original share one store; nothing has been
    // copied yet.
    EXPECT_TRUE(window.model.original().picture.sharesPixelsWith(window.model.working().picture));
    expectSample();
    EXPECT_TRUE(port().errors.empty());
    EXPECT_TRUE(port().captions.empty());
}

TEST_F(Conversions, ABadFieldAtStartIsShownAndTheStartGoesOn) {
    // Uses its own port and model instead of the fixture's, so the bad field is typed before start
    // runs.
    FakePort port;
    port.type(Edit6, u"xyz");
    WindowModel model(port, "/opt/ReColor.bin", sampleFileBytes());
    model.start();
    // The caption comes from the program path: "/opt/ReColor.bin" gives "Recolor".
    EXPECT_EQ(port.errors, (std::vector<ShownError>{{"Recolor", "''xyz'' は整数ではありません."}}));
    // gga stays 0 instead of the usual 255 because reading stopped at the bad Edit6.
    EXPECT_EQ(model.settings().gga, 0);  // read up to the bad field
    EXPECT_EQ(model.settings().rra, 0);
    EXPECT_EQ(model.settings().rr, 255);
    // When the settings fail, the swatches are not recoloured.
    EXPECT_TRUE(port.colours.empty());
    ASSERT_TRUE(port.shown.has_value());
    EXPECT_EQ(port.shown->picture.width(), 1152);
    model.readSettings();
    EXPECT_EQ(port.errors.size(), 2u);  // the window carries on, the field still bad
}

TEST_F(Conversions, MultiplyWithTheStartSettingsKeepsRedAndClearsGreenAndBlue) {
    // Clears the start's steps so that only what multiply does is compared.
    port().steps.clear();
    window.model.multiply();
    EXPECT_TRUE(port().errors.empty());
    // The settings are read first; the display lets go of the picture while it is rewritten.
    EXPECT_EQ(port().steps,
              (std::vector<std::string>{"colour 255", "colour 16776960", "no picture", "picture"}));
    expectSampleMapped(kSame, kZero, kZero);
    // The original picture is untouched by the conversion.
    for (const auto& [x, y] : {std::pair{0, 0}, {10, 10}, {1151, 767}}) {
        EXPECT_EQ(rgbOf(window.model.original().picture.pixel(x, y)), samplePixel(x, y));
    }
}

TEST_F(Conversions, ConversionsAccumulateInPlaceUntilRevert) {
    for (ControlId field : {Edit1, Edit2, Edit3}) port().type(field, u"128");
    // A channel of 255 becomes 128. Twice over, 128 * 128 / 255 = 64.25 becomes 64.
    const ChannelMap once = [](int c) { return nearest(c * 128 / 255.0); };
    const ChannelMap twice = [&](int c) { return once(once(c)); };

    window.model.multiply();
    // The store's address, so the test can tell later whether that store was reused.
    const std::uint8_t* store = window.model.working().picture.pixelBytes().data();
    window.model.multiply();
    // The display let go of the working picture, so the second pass rewrote it in place.
    EXPECT_EQ(window.model.working().picture.pixelBytes().data(), store);
    expectSampleMapped(twice, twice, twice);

    window.model.revert();
    expectSample();
    EXPECT_TRUE(window.model.working().picture.sharesPixelsWith(window.model.original().picture));
    // After revert, the old working store is kept back as a spare instead of being released.
    EXPECT_TRUE(window.model.spareStore().ready());  // the old working store, kept back

    window.model.multiply();  // starts again from the original, not from the last result
    // The next conversion copies the original into the spare store, so the address is the one
    // saved before.
    EXPECT_EQ(window.model.working().picture.pixelBytes().data(), store);
    EXPECT_FALSE(window.model.spareStore().ready());
    expectSampleMapped(once, once, once);
    EXPECT_TRUE(port().errors.empty());
}

TEST_F(Conversions, RevertReadsNoFieldAndRightAfterStartChangesNothing) {
    port().type(Edit2, u"abc");
    port().steps.clear();
    window.model.revert();
    // Revert reads no field, so the bad Edit2 brings no error and only the picture is shown again.
    EXPECT_EQ(port().steps, (std::vector<std::string>{"picture"}));
    EXPECT_EQ(port().colours.at(Shape1), 255);
    expectSample();
}

TEST_F(Conversions, BlendMixesHalfAndHalfWithTheOverlayColour) {
    window.model.blend();
    const ChannelMap overlayNone = [](int c) { return nearest(c * 50 / 100.0); };
    // With the start transparency of 50 and an overlay with green and blue at 255, a channel of
    // 101 gives red nearest(50.5) = 50 (rounding to even) and green (5050 + 12750) / 100 = 178.
    const ChannelMap overlayFull = [](int c) { return nearest((c * 50 + 50 * 255) / 100.0); };
    expectSampleMapped(overlayNone, overlayFull, overlayFull);
}

TEST_F(Conversions, TheTwoChainedOrdersGiveDifferentPictures) {
    // Multiply with 255 keeps red, and the blend then halves it. Green and blue are first cleared
    // to 0, then blend to 12750 / 100 = 127.5, which rounds to the even 128.
    const ChannelMap halfRed = [](int c) { return nearest(c / 2.0); };
    port().steps.clear();
    window.model.multiplyThenBlend();  // multiply clears green and blue, the blend lifts them
    const std::vector<std::string> onePass = {"colour 255", "colour 16776960", "no picture",
                                              "picture"};
    std::vector<std::string> twoPasses = onePass;
    twoPasses.insert(twoPasses.end(), onePass.begin(), onePass.end());
    EXPECT_EQ(port().steps, twoPasses);  // each conversion reads the settings again
    expectSampleMapped(
        halfRed, [](int) { return 128; }, [](int) { return 128; });

    window.model.revert();
    window.model.blendThenMultiply();  // the blend first, then the multiply clears green, blue
    // The multiply runs last, so it clears green and blue whatever the blend made of them.
    expectSampleMapped(halfRed, kZero, kZero);
    EXPECT_TRUE(port().errors.empty());
}

TEST_F(Conversions, ABadFieldShowsOneBoxChangesNoPictureAndTheWindowCarriesOn) {
    port().type(Edit1, u"100");
    port().type(Edit2, u"abc");
    // Keeps a handle on the picture as it was, to show below that no pixels were replaced.
    const Picture workingBefore = window.model.working().picture;
    port().steps.clear();

    window.model.multiplyThenBlend();

    EXPECT_EQ(port().errors,
              (std::vector<ShownError>{{"recolor", "''abc'' は整数ではありません."}}));
    // Every field is read before any pass begins, so a bad field stops the conversion before the
    // display lets go of the picture.
    EXPECT_EQ(port().steps, (std::vector<std::string>{"error"}));  // no pass began
    EXPECT_TRUE(window.model.working().picture.sharesPixelsWith(workingBefore));
    EXPECT_TRUE(port().shown->picture.sharesPixelsWith(workingBefore));
    // Edit1 is read before the bad Edit2, so its value is kept.
    EXPECT_EQ(window.model.settings().rr, 100);  // read before the bad field
    EXPECT_EQ(port().colours.at(Shape1), 255);
    EXPECT_EQ(port().fields.at(Edit2), u"abc");

    port().type(Edit2, u"0");
    port().type(Edit1, u"255");
    window.model.multiply();
    // Still one box, so the second click, with good fields, showed no error.
    EXPECT_EQ(port().errors.size(), 1u);
    expectSampleMapped(kSame, kZero, kZero);
}

TEST_F(Conversions, SettingsButtonCapsTheTransparencyAndRecoloursTheSwatches) {
    port().type(Edit4, u"150");
    port().type(Edit1, u"-1");
    port().type(Edit2, u"255");
    port().type(Edit7, u"256");
    port().type(Edit6, u"0");
    port().steps.clear();
    window.model.readSettings();
    // The transparency of 150 is capped to 100 and written back into the field. The channel values
    // -1 and 256 bring no error step.
    EXPECT_EQ(port().steps,
              (std::vector<std::string>{"field 100", "colour 65279", "colour 16777216"}));
    EXPECT_EQ(port().fields.at(Edit4), u"100");
    EXPECT_EQ(window.model.settings().tt, 100);
    EXPECT_EQ(port().colours.at(Shape1), 65279);
    EXPECT_EQ(port().colours.at(Shape2), 16777216);
    // Reading the settings leaves the picture alone.
    EXPECT_TRUE(window.model.working().picture.sharesPixelsWith(window.model.original().picture));

    window.model.blend();  // a transparency of 100 keeps every pixel
    expectSample();
}

TEST_F(Conversions, TheFieldsTakeHexadecimalSignsAndLeadingSpacesAsTheRulesSay) {
    // The fields accept "$" and "0x" for hexadecimal, a leading "+" and leading spaces.
    port().type(Edit1, u"$80");
    port().type(Edit2, u"  0x40");
    port().type(Edit3, u"+0x10");
    port().type(Edit4, u"100");
    window.model.readSettings();
    EXPECT_TRUE(port().errors.empty());
    EXPECT_EQ(port().colours.at(Shape1), packChannels(128, 64, 16));
    EXPECT_EQ(port().fields.at(Edit4), u"100");  // not above 100: left as typed
}

TEST_F(Conversions, EveryButtonGoesToItsFunction) {
    // With no answers prepared, the dialogs choose no file, so the load and save buttons record
    // only their dialog step.
    port().saveAnswer.reset();
    port().openAnswer.reset();
    const struct {
        ControlId button;
        std::vector<std::string> steps;
    } cases[] = {
        {Button2, {"open dialog"}},
        {Button1, {"save dialog"}},
        {Button6, {"colour 255", "colour 16776960"}},
        {Button3, {"colour 255", "colour 16776960", "no picture", "picture"}},
        {Button5, {"picture"}},
        {Button4, {"close"}},
        {Edit1, {}},  // no button: nothing
    };
    for (const auto& c : cases) {
        port().steps.clear();
        window.model.click(c.button);
        EXPECT_EQ(port().steps, c.steps) << static_cast<int>(c.button);
    }
    EXPECT_TRUE(port().closed);
}

}  // namespace
}  // namespace recolor::testing
