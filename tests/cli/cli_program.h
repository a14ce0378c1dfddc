#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace recolor::testing {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built recolor-cli with stdout and stderr caught in files in `logs`, and standard
// input read from the file `input` where one is given.
ProgramRun runCli(const std::vector<std::string>& arguments, const std::filesystem::path& logs,
                  const std::filesystem::path& input = {});

// Why no pseudo-terminal can be opened here (a root without /dev/pts mounted, or a system
// without them), or empty when one can.
std::string whyNoPseudoTerminal();

// Runs it with stdout, and with `errorsToo` stderr as well, on a pseudo-terminal `columns`
// wide; `out` is what the terminal got.
ProgramRun runCliOnTerminal(const std::vector<std::string>& arguments,
                            const std::filesystem::path& logs, int columns, bool errorsToo = false);

// Whether this build reads and writes every format; one without the image libraries has the
// BMP codec alone, and the tests of the others are skipped there.
bool everyFormatBuilt();

}  // namespace recolor::testing
