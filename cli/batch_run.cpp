#include "cli/batch_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/file_arguments.h"
#include "cli/ordered_pool.h"
#include "cli/progress_line.h"
#include "cli/shell_quote.h"
#include "files/interrupts.h"
#include "files/processors.h"

namespace recolor::cli {
namespace {

unsigned workerCount(const Options& options) {
    return options.jobs > 0 ? options.jobs : std::min(availableProcessors(), kMaxJobs);
}

// What the report needs of a file once it is done; the message travels through the pool.
struct FileRecord {
    FileOutcome::Status status = FileOutcome::Status::Converted;
    std::uint64_t bytes = 0;
    std::uint64_t milliseconds = 0;
    std::string warning;
};

void showSummary(std::ostream& out, std::size_t total, std::size_t skipped,
                 const std::vector<std::pair<std::string, std::string>>& failures) {
    out << "変換 " << total - failures.size() - skipped << " 件、";
    if (skipped > 0) out << "スキップ " << skipped << " 件、";
    out << "失敗 " << failures.size() << " 件\n";
    for (const auto& [input, message] : failures) {
        out << "  " << shellEscaped(input) << ": " << controlsEscaped(message) << '\n';
    }
    out << std::flush;
}

}  // namespace

int runBatch(const Options& options, const FileConversion& convert, std::ostream& progress,
             std::ostream& errors, bool errorsOnTerminal, int progressColumns,
             std::ostream* report) {
    const std::vector<std::string>& inputs = options.inputs;
    std::vector<std::string> outputs;
    outputs.reserve(inputs.size());
    for (const std::string& input : inputs) {
        outputs.push_back(batchOutputFor(options, input));
    }

    std::optional<ProgressLine> line;
    if (progressColumns > 0 && !options.quiet) line.emplace(progress, progressColumns);
    std::vector<std::pair<std::string, std::string>> failures;
    std::size_t skipped = 0;
    // Each written by the one worker that converts the file, and read once the pool has
    // reported it, which orders the two.
    std::vector<FileRecord> records(inputs.size());

    // No two outputs are one file (checkOutputs refused the batch before), so the files may
    // be converted in any order.
    PoolTasks tasks{
        inputs.size(), [&](std::size_t i) -> std::optional<std::string> {
            using Clock = std::chrono::steady_clock;
            const Clock::time_point start = Clock::now();
            FileOutcome outcome = convert(inputs[i], outputs[i]);
            const auto taken =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            records[i] = {outcome.status, outcome.bytes, static_cast<std::uint64_t>(taken.count()),
                          std::move(outcome.warning)};
            if (outcome.status != FileOutcome::Status::Failed) return std::nullopt;
            return std::move(outcome.message);
        }};
    // SIGINT and SIGTERM during a batch: no further file starts, the ones under way finish
    // (each is saved whole or not at all), and the batch ends with its summary. A second one
    // ends the process at once, for a file that would never finish, such as a pipe nobody
    // writes to.
    const InterruptWatch interrupts;
    tasks.stop = interrupts.stopFlag();
    // One line a file, whatever the path and the message hold (the out-of-memory one holds a
    // line break): the control characters of both escaped. The report keeps the very bytes.
    const auto shownInput = [&](std::size_t i) {
        return errorsOnTerminal ? shellEscaped(inputs[i]) : controlsEscaped(inputs[i]);
    };
    std::size_t reported = 0;
    PoolReports reports;
    reports.finished = [&](std::size_t i, const std::optional<std::string>& failure) {
        ++reported;
        if (report) {
            FileOutcome outcome{records[i].status, failure.value_or(""), records[i].bytes};
            *report << reportLine(inputs[i], outputs[i], outcome, records[i].milliseconds)
                    << std::flush;
        }
        if (records[i].status == FileOutcome::Status::Skipped) ++skipped;
        // A file converted in spite of what its reader passed over: a line as a failure has,
        // in the same order, but not counted as one.
        if (!records[i].warning.empty()) {
            if (line) line->clear();
            errors << shownInput(i) << ": " << controlsEscaped(records[i].warning) << std::endl;
        }
        if (!failure) return;
        if (line) line->clear();
        failures.emplace_back(inputs[i], *failure);
        errors << shownInput(i) << ": " << controlsEscaped(*failure) << std::endl;
    };
    if (line) {
        reports.progress = [&](const PoolProgress& status) {
            line->update(status.finished, status.total, outputs[status.latestStarted]);
        };
    }
    runOrdered(tasks, workerCount(options), reports);

    const std::optional<Interruption> interruption = interrupts.interruption();
    if (line) {
        line->clear();
        showSummary(progress, reported, skipped, failures);
    }
    if (interruption) {
        errors << "recolor-cli: " << interruption->name << " after " << reported << " of "
               << inputs.size() << " files; the rest were not started" << std::endl;
        return interruption->exitStatus;
    }
    return failures.empty() ? 0 : 1;
}

}  // namespace recolor::cli
