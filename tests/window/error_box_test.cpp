/*
 * Checks runGuarded, which runs a handler and, when a standard exception escapes it, shows one
 * error on the port under the given caption, adding a full stop unless the text already ends in
 * one. The cases cover running out of memory, nested exceptions, a picture file error and text
 * that already ends in a stop; a thrown value that is no std::exception passes through with
 * nothing shown.
 */
#include "window/error_box.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "fake_port.h"
#include "formats/format_errors.h"
#include "picture/errors.h"

namespace recolor::testing {
namespace {

TEST(ErrorBox, ShowsWhatEscapesAHandlerUnderTheTitleWithItsFinalStop) {
    FakePort port;
    bool afterThrow = false;
    runGuarded(
        [&] {
            throw std::runtime_error("読めません");
            afterThrow = true;
        },
        port, "Recolor");
    // A handler that returns normally shows nothing, so the list still holds the one error.
    runGuarded([] {}, port, "Recolor");
    EXPECT_FALSE(afterThrow);
    EXPECT_EQ(port.errors, (std::vector<ShownError>{{"Recolor", "読めません."}}));
}

TEST(ErrorBox, TextsOfEachKindOfFailure) {
    const auto throwNested = [](const char* inner) {
        try {
            throw std::runtime_error(inner);
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    };
    const struct {
        std::function<void()> failure;
        std::string text;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, std::string(kOutOfMemoryMessage) + "."},
        {[&] { throwNested("inner"); }, "inner."},  // the innermost message
        {[&] { throwNested(""); }, "outer."},       // unless it is empty
        {[] { throw PictureFileError(kInvalidBitmapMessage); }, "ビットマップ画像が無効です."},
        {[] { throw std::runtime_error("ends in a stop."); }, "ends in a stop."},
    };
    for (const auto& c : cases) {
        FakePort port;
        runGuarded(c.failure, port, "t");
        ASSERT_EQ(port.errors.size(), 1u) << c.text;
        EXPECT_EQ(port.errors[0].text, c.text);
    }
}

TEST(ErrorBox, WhatIsNoStandardExceptionIsThrownOn) {
    FakePort port;
    // An int is no std::exception, so runGuarded lets it out and shows nothing.
    EXPECT_THROW(runGuarded([] { throw 42; }, port, "t"), int);
    EXPECT_TRUE(port.errors.empty());
}

}  // namespace
}  // namespace recolor::testing
