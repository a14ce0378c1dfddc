#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "picture_files/errors.h"
#include "window_fixture.h"

namespace recolor::testing {
namespace {

TEST(ErrorBox, ShowsWhatEscapesAHandlerUnderTheProgramsTitle) {
    ErrorBoxRecorder recorder;
    bool afterThrow = false;
    runGuarded([&] {
        throw std::runtime_error("読めません");
        afterThrow = true;
    });
    runGuarded([] {});
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_FALSE(afterThrow);
    EXPECT_EQ(recorder.boxes()[0].caption, QStringLiteral("app_tests"));
    EXPECT_EQ(recorder.boxes()[0].text, QStringLiteral("読めません."));
}

TEST(ErrorBox, OutOfMemoryShowsTheSystemsText) {
    ErrorBoxRecorder recorder;
    runGuarded([] { throw std::bad_alloc(); });
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, QString::fromUtf8(kOutOfMemoryMessage) + u'.');
}

TEST(ErrorBox, AWrappedErrorShowsTheInnermostMessageUnlessItIsEmpty) {
    ErrorBoxRecorder recorder;
    const auto throwNested = [](const char* inner) {
        try {
            throw std::runtime_error(inner);
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    };
    runGuarded([&] { throwNested("inner"); });
    runGuarded([&] { throwNested(""); });
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[0].text, QStringLiteral("inner."));
    EXPECT_EQ(recorder.boxes()[1].text, QStringLiteral("outer."));
}

}  // namespace
}  // namespace recolor::testing
