#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/batch_report.h"
#include "cli/options.h"

namespace recolor::cli {

// Converts one file, or skips it; says which, or the message it failed with. Called from
// several threads at once.
using FileConversion =
    std::function<FileOutcome(const std::string& input, const std::string& output)>;

// Converts every input of a batch into the output folder on --jobs workers. Each failure goes
// to `errors` as one line "INPUT: message" (the control characters of both escaped), in the
// order of the inputs, whatever order the files finish in. With `progressColumns` > 0 (a
// terminal that wide) and no --quiet, a progress line on `progress` and a summary at the end.
// With `errorsOnTerminal` the paths in those lines are quoted as the progress line quotes
// them.
// With `report`, one reportLine() for each input in the same order, flushed as it is written.
// Returns 0, or 1 when a file failed.
int runBatch(const Options& options, const FileConversion& convert, std::ostream& progress,
             std::ostream& errors, bool errorsOnTerminal, int progressColumns,
             std::ostream* report);

}  // namespace recolor::cli
