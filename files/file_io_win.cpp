#include "files/file_io.h"

namespace recolor {

// Windows has no signal for a file grown past a limit: a write beyond one simply fails.
void ignoreFileSizeSignal() {}

}  // namespace recolor
