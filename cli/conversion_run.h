#pragma once

#include <iosfwd>

#include "cli/options.h"

namespace recolor::cli {

// Reads the settings, then loads, converts and saves every file the options name. Failures
// go to `errors` as the window's error box would word them; with `showProgress` each finished
// file of a batch gets a line in `progress`. Returns the exit status: 0, or 1 when a number or
// a file failed.
int runConversions(const Options& options, std::ostream& progress, std::ostream& errors,
                   bool showProgress);

}  // namespace recolor::cli
