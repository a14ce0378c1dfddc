#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/options.h"

namespace recolor::cli {

// Converts one file; returns nothing, or the message it failed with. Called from several
// threads at once.
using FileConversion =
    std::function<std::optional<std::string>(const std::string& input, const std::string& output)>;

// Converts every input of a batch into the output folder on --jobs workers. Each failure goes
// to `errors` as one line "INPUT: message" (the message's control characters escaped), in the
// order of the inputs, whatever order the files finish in. With `progressColumns` > 0 (a
// terminal that wide) and no --quiet, a progress line on `progress` and a summary at the end.
// Returns 0, or 1 when a file failed.
int runBatch(const Options& options, const FileConversion& convert, std::ostream& progress,
             std::ostream& errors, int progressColumns);

}  // namespace recolor::cli
