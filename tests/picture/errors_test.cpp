/*
 * Checks that userMessage turns any exception_ptr into one user-facing text. The text comes from a
 * PictureFileError, from an allocation failure of either kind, or from the innermost non-empty
 * message of a nested chain.
 */
#include "picture/errors.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace recolor {
namespace {

// Runs raise and hands whatever it throws to userMessage as std::current_exception(). If nothing
// is thrown, it returns a marker text so that the expectation fails visibly.
std::string messageOf(const auto& raise) {
    try {
        raise();
    } catch (...) {
        return userMessage(std::current_exception());
    }
    return "(nothing thrown)";
}

TEST(UserMessage, OneTextForEveryWayAFailureArrives) {
    EXPECT_EQ(messageOf([] { throw PictureFileError(kReadErrorMessage); }), kReadErrorMessage);
    // A plain std::bad_alloc and failOutOfMemory() must both give the same out-of-memory text.
    EXPECT_EQ(messageOf([] { throw std::bad_alloc(); }), kOutOfMemoryMessage);
    EXPECT_EQ(messageOf([] { failOutOfMemory(); }), kOutOfMemoryMessage);
    // The innermost message that is not empty.
    EXPECT_EQ(messageOf([] {
                  try {
                      throw PictureFileError(kWriteErrorMessage);
                  } catch (...) {
                      std::throw_with_nested(std::runtime_error(""));
                  }
              }),
              kWriteErrorMessage);
    // Here the inner message is empty, so it is skipped and the outer "outer" is the innermost
    // non-empty one.
    EXPECT_EQ(messageOf([] {
                  try {
                      throw std::runtime_error("");
                  } catch (...) {
                      std::throw_with_nested(std::runtime_error("outer"));
                  }
              }),
              "outer");
}

}  // namespace
}  // namespace recolor
