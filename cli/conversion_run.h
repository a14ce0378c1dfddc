#pragma once

#include <iosfwd>

#include "cli/options.h"
#include "cli/report_file.h"

namespace recolor::cli {

// Reads the settings, then loads, converts and saves every file the options name. Failures
// go to `errors` as the window's error box would word them; with `progressColumns` > 0 (the
// width of the terminal `progress` shows on) a batch shows a progress line there, and with
// `report` wanted() it writes the report there. Returns the exit status: 0, or 1 when a
// number or a file failed.
int runConversions(const Options& options, ReportFile& report, std::ostream& progress,
                   std::ostream& errors, bool errorsOnTerminal, int progressColumns);

}  // namespace recolor::cli
