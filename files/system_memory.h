#pragma once

#include <cstdint>
#include <optional>

namespace recolor {

// The bytes of memory the system can still give without swapping or waking the out-of-memory
// killer, as the kernel estimates them; nothing when it cannot be told.
std::optional<std::uint64_t> availableMemoryBytes();

}  // namespace recolor
