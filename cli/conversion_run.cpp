#include "cli/conversion_run.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/batch_run.h"
#include "cli/file_arguments.h"
#include "cli/output_format.h"
#include "cli/overlapped_conversion.h"
#include "cli/shell_quote.h"
#include "convert/channel_rules.h"
#include "convert/conversion_pass.h"
#include "convert/filter_settings.h"
#include "files/file_io.h"
#include "files/file_status.h"
#include "files/folder_listing.h"
#include "files/native_path.h"
#include "picture/errors.h"
#include "text/final_stop.h"
#include "text/str_to_int.h"

namespace recolor::cli {

namespace {

// The size of an output that --skip-existing leaves, or none. The safe save only ever gives
// an output its name once it is whole, so an existing one needs no further check.
std::optional<std::uint64_t> upToDateOutputBytes(const std::string& input,
                                                 const std::string& output) {
    if (input == kStandardStream || output == kStandardStream) return std::nullopt;
    const auto in = statusOf(input);
    if (!in) return std::nullopt;
    const auto out = statusOf(output);
    if (!out || out->kind != FileKind::Regular || out->modified < in->modified) {
        return std::nullopt;
    }
    return out->size;
}

// The reader's warning as a message is shown, or nothing.
std::string shownWarning(std::string warning) {
    return warning.empty() ? warning : withFinalStop(std::move(warning));
}

class Converter {
  public:
    Converter(const FilterSettings& settings, const Options& options)
        : options_(options), steps_(options.steps) {
        if (steps_.find('1') != std::string::npos) multiply_ = multiplyTables(settings);
        if (steps_.find('2') != std::string::npos) additive_ = additiveTables(settings);
    }

    FileOutcome convertFile(const std::string& input, const std::string& output) const {
        if (options_.skipExisting) {
            if (const auto bytes = upToDateOutputBytes(input, output)) {
                return {FileOutcome::Status::Skipped, "", *bytes};
            }
        }
        const ReadLimits limits = readLimitsFor(options_, output);
        if (input == kStandardStream || output == kStandardStream) {
            PictureFile file = loadArgument(input, limits);
            for (const char step : steps_) {
                convertPicture(file.picture, step == '1' ? multiply_ : additive_);
            }
            const std::uint64_t bytes =
                saveArgument(file, encodeSettingsFor(options_, file, output), output);
            return {FileOutcome::Status::Converted, "", bytes, shownWarning(file.warning)};
        }
        std::string warning;
        const std::uint64_t bytes = convertFileToFile(
            input, limits,
            [this](Picture& picture, std::size_t first, std::size_t count) {
                for (const char step : steps_) {
                    convertStoredRows(picture, step == '1' ? multiply_ : additive_, first, count);
                }
            },
            [&](const PictureFile& file) { return encodeSettingsFor(options_, file, output); },
            output, &warning);
        return {FileOutcome::Status::Converted, "", bytes, shownWarning(std::move(warning))};
    }

  private:
    const Options& options_;
    std::string steps_;
    ChannelTables multiply_;
    ChannelTables additive_;
};

// What the error box would show for the failure being handled.
std::string currentFailure() { return withFinalStop(userMessage(std::current_exception())); }

}  // namespace

int runConversions(const Options& options, ReportFile& report, std::ostream& progress,
                   std::ostream& errors, bool errorsOnTerminal, int progressColumns) {
    FilterSettings settings;
    try {
        readFilterSettings(fieldTexts(options), settings);
    } catch (const ConvertError&) {
        errors << currentFailure() << '\n';
        return 1;
    }
    const Converter converter(settings, options);

    if (options.mode == Options::Mode::Single) {
        try {
            const FileOutcome outcome =
                converter.convertFile(options.inputs.front(), options.output);
            // Converted all the same: said as a failure would be, on its own line.
            if (!outcome.warning.empty()) errors << outcome.warning << '\n';
            return 0;
        } catch (...) {
            const std::string failure = currentFailure();
            errors << (errorsOnTerminal
                           ? namesQuoted(failure, {options.inputs.front(), options.output})
                           : failure)
                   << '\n';
            return 1;
        }
    }

    // A path in a message is one line whatever it holds; on a terminal it is quoted as well.
    const auto shownPath = [errorsOnTerminal](const std::string& path) {
        return errorsOnTerminal ? shellEscaped(path) : controlsEscaped(path);
    };
    // Made before the first file, so that a folder that cannot be made costs one message
    // rather than one a file; not at all for a batch with nothing to write (a shard of a
    // list shorter than the count of shards).
    const bool makesFolder = !options.outputDir.empty() && !options.inputs.empty();
    if (const auto failure = makesFolder ? makeFolders(options.outputDir) : std::nullopt) {
        errors << "recolor-cli: "
               << (failure->step == FolderFailure::Step::ReadStatus
                       ? "cannot read the status of the folder "
                       : "cannot make the folder ")
               << shownPath(options.outputDir) << ": " << failure->error.message() << '\n';
        return 1;
    }

    std::ostream* reportStream = report.start(!options.inputs.empty());
    if (report.heldElsewhere()) {
        const std::string refusal = ReportFile::heldElsewhereMessage(options.report);
        errors << "recolor-cli: "
               << (errorsOnTerminal ? namesQuoted(refusal, {options.report})
                                    : controlsEscaped(refusal))
               << '\n';
        return 2;
    }
    if (report.error() != 0) {
        errors << "recolor-cli: cannot write the report " << shownPath(options.report) << ": "
               << std::strerror(report.error()) << '\n';
        return 1;
    }

    removeLeftoverTemporaries(options);

    // Each save still syncs its folder, through one descriptor for the batch.
    const KeptFolders keptFolders;
    return runBatch(
        options,
        [&converter](const std::string& input, const std::string& output) -> FileOutcome {
            try {
                return converter.convertFile(input, output);
            } catch (...) {
                return {FileOutcome::Status::Failed, currentFailure(), 0};
            }
        },
        progress, errors, errorsOnTerminal, progressColumns, reportStream);
}

}  // namespace recolor::cli
