#include "cli/conversion_run.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include "app/error_text.h"
#include "cli/batch_run.h"
#include "cli/file_arguments.h"
#include "cli/output_format.h"
#include "convert/channel_rules.h"
#include "convert/conversion_pass.h"
#include "convert/filter_settings.h"
#include "picture/errors.h"
#include "text/str_to_int.h"

namespace recolor::cli {

namespace {

class Converter {
  public:
    Converter(const FilterSettings& settings, const Options& options)
        : options_(options), steps_(options.steps) {
        if (steps_.find('1') != std::string::npos) multiply_ = multiplyTables(settings);
        if (steps_.find('2') != std::string::npos) additive_ = additiveTables(settings);
    }

    void convertFile(const std::string& input, const std::string& output) const {
        PictureFile file = loadArgument(input);
        for (const char step : steps_) {
            convertPicture(file.picture, step == '1' ? multiply_ : additive_);
        }
        saveArgument(file, encodeSettingsFor(options_, file, output), output);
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

int runConversions(const Options& options, std::ostream& progress, std::ostream& errors,
                   int progressColumns) {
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
            converter.convertFile(options.inputs.front(), options.output);
            return 0;
        } catch (...) {
            errors << currentFailure() << '\n';
            return 1;
        }
    }

    // Made before the first file, so that a folder that cannot be made costs one message
    // rather than one a file.
    std::error_code failure;
    std::filesystem::create_directories(options.outputDir, failure);
    if (failure) {
        errors << "recolor-cli: cannot make the folder " << options.outputDir << ": "
               << failure.message() << '\n';
        return 1;
    }

    return runBatch(
        options,
        [&converter](const std::string& input,
                     const std::string& output) -> std::optional<std::string> {
            try {
                converter.convertFile(input, output);
                return std::nullopt;
            } catch (...) {
                return currentFailure();
            }
        },
        progress, errors, progressColumns);
}

}  // namespace recolor::cli
