#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/conversion_run.h"
#include "cli/file_arguments.h"
#include "cli/file_list.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/shell_quote.h"
#include "files/file_io.h"

int main(int argc, char** argv) {
    using namespace recolor::cli;
    recolor::ignoreFileSizeSignal();
    // A name can hold escape sequences; on a terminal no message passes them on.
    const bool errorsOnTerminal = ::isatty(STDERR_FILENO) == 1;
    Options options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (!options.filesFrom.empty()) {
            appendListedNames(options.filesFrom, options.nulSeparated, options.inputs);
        }
        checkOutputs(options);
        keepOwnShard(options);
    } catch (const UsageError& error) {
        std::cerr << "recolor-cli: "
                  << (errorsOnTerminal ? controlsEscaped(error.what()) : std::string(error.what()))
                  << '\n'
                  << usageText();
        return 2;
    }
    switch (options.mode) {
        case Options::Mode::Help:
            std::cout << helpText();
            return 0;
        case Options::Mode::Version:
            std::cout << "recolor-cli " RECOLOR_VERSION << '\n';
            return 0;
        default:
            return runConversions(options, std::cout, std::cerr, errorsOnTerminal,
                                  terminalColumns(STDOUT_FILENO));
    }
}
