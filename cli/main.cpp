#include <iostream>
#include <string>
#include <vector>

#include "cli/conversion_run.h"
#include "cli/file_arguments.h"
#include "cli/file_list.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/shell_quote.h"
#include "files/console_output.h"
#include "files/file_io.h"
#include "files/program_arguments.h"
#include "files/terminal.h"

namespace {

// Every name a usage error can hold: the arguments, the values of --option=VALUE, the names
// read from a --files-from list, and those the error itself adds.
std::vector<std::string> namesGiven(const std::vector<std::string>& arguments,
                                    const recolor::cli::Options& options,
                                    const recolor::cli::UsageError& error) {
    std::vector<std::string> names = arguments;
    for (const std::string& argument : arguments) {
        if (const auto equals = argument.find('=');
            argument.starts_with("--") && equals != std::string::npos) {
            names.push_back(argument.substr(equals + 1));
        }
    }
    names.insert(names.end(), options.inputs.begin(), options.inputs.end());
    names.insert(names.end(), error.names().begin(), error.names().end());
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace recolor::cli;
    recolor::ignoreFileSizeSignal();
    const recolor::ConsoleStreams consoleStreams;
    // A name can hold escape sequences; on a terminal no message passes them on.
    const bool errorsOnTerminal = recolor::isTerminal(recolor::StandardStream::Error);
    const std::vector<std::string> arguments = recolor::programArguments(argc, argv);
    Options options;
    ReportFile report;
    try {
        options = parseOptions(arguments);
        if (!options.filesFrom.empty()) {
            appendListedNames(options.filesFrom, options.nulSeparated, options.inputs);
        }
        checkOutputs(options);
        keepOwnShard(options);
        // Last, once the command is known to be sound: held from here to the end.
        report = ReportFile::open(options.report);
    } catch (const UsageError& error) {
        std::cerr << "recolor-cli: "
                  << (errorsOnTerminal
                          ? namesQuoted(error.what(), namesGiven(arguments, options, error))
                          : std::string(error.what()))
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
            return runConversions(options, report, std::cout, std::cerr, errorsOnTerminal,
                                  recolor::terminalColumns(recolor::StandardStream::Output));
    }
}
