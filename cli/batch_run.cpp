#include "cli/batch_run.h"

#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/file_arguments.h"
#include "cli/ordered_pool.h"
#include "cli/progress_line.h"
#include "cli/shell_quote.h"

namespace recolor::cli {
namespace {

unsigned workerCount(const Options& options) {
    return options.jobs > 0 ? options.jobs : std::min(availableProcessors(), kMaxJobs);
}

void showSummary(std::ostream& out, std::size_t total,
                 const std::vector<std::pair<std::string, std::string>>& failures) {
    out << "変換 " << total - failures.size() << " 件、失敗 " << failures.size() << " 件\n";
    for (const auto& [input, message] : failures) {
        out << "  " << shellEscaped(input) << ": " << controlsEscaped(message) << '\n';
    }
    out << std::flush;
}

}  // namespace

int runBatch(const Options& options, const FileConversion& convert, std::ostream& progress,
             std::ostream& errors, int progressColumns) {
    const std::vector<std::string>& inputs = options.inputs;
    std::vector<std::string> outputs;
    outputs.reserve(inputs.size());
    for (const std::string& input : inputs) {
        outputs.push_back(batchOutputFor(options, input));
    }

    std::optional<ProgressLine> line;
    if (progressColumns > 0 && !options.quiet) line.emplace(progress, progressColumns);
    std::vector<std::pair<std::string, std::string>> failures;

    // No two outputs are one file (checkOutputs refused the batch before), so the files may
    // be converted in any order.
    PoolTasks tasks{inputs.size(), [&](std::size_t i) { return convert(inputs[i], outputs[i]); }};
    PoolReports reports;
    reports.finished = [&](std::size_t i, const std::optional<std::string>& failure) {
        if (!failure) return;
        if (line) line->clear();
        failures.emplace_back(inputs[i], *failure);
        // One line a failure, whatever the message holds (the out-of-memory one holds a line
        // break): the path as given, the message's control characters escaped.
        errors << inputs[i] << ": " << controlsEscaped(*failure) << std::endl;
    };
    if (line) {
        reports.progress = [&](const PoolProgress& status) {
            line->update(status.finished, status.total, outputs[status.latestStarted]);
        };
    }
    runOrdered(tasks, workerCount(options), reports);

    if (line) {
        line->clear();
        showSummary(progress, inputs.size(), failures);
    }
    return failures.empty() ? 0 : 1;
}

}  // namespace recolor::cli
