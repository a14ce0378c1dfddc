#include "files/system_memory.h"

#include <gtest/gtest.h>

namespace recolor {
namespace {

// Every kernel this tool runs on gives the estimate; a probe that stopped finding it would
// quietly make the window judge that no second picture ever fits.
TEST(AvailableMemoryBytes, TheSystemGivesAnEstimate) {
    const auto bytes = availableMemoryBytes();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(*bytes, 0u);
}

}  // namespace
}  // namespace recolor
