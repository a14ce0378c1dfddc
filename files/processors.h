#pragma once

namespace recolor {

// The number of processors this process may run on (its affinity mask, which a cluster's
// scheduler or taskset narrows), at least 1: what any use of more threads is sized by.
unsigned availableProcessors();

}  // namespace recolor
