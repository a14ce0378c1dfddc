#include "cli/conversion_run.h"

#include <exception>
#include <new>
#include <ostream>

#include "convert/channel_rules.h"
#include "convert/conversion_pass.h"
#include "convert/filter_settings.h"
#include "convert/str_to_int.h"
#include "cli/output_format.h"
#include "formats/any_picture.h"
#include "picture_files/errors.h"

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
        PictureFile file = loadAnyPictureFile(input);
        for (const char step : steps_) {
            convertPicture(file.picture, step == '1' ? multiply_ : additive_);
        }
        savePictureFileAs(file, encodeSettingsFor(options_, file, output), output);
    }

  private:
    const Options& options_;
    std::string steps_;
    ChannelTables multiply_;
    ChannelTables additive_;
};

// What the error box would show for the failure being handled.
std::string currentFailure() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return withFinalStop(kOutOfMemoryMessage);
    } catch (const std::exception& error) {
        return withFinalStop(error.what());
    }
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace

int runConversions(const Options& options, std::ostream& progress, std::ostream& errors,
                   bool showProgress) {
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

    int status = 0;
    for (const std::string& input : options.inputs) {
        const std::string output =
            inFolder(options.outputDir, outputFileName(options, fileNameOf(input)));
        try {
            converter.convertFile(input, output);
            if (showProgress) progress << input << " -> " << output << std::endl;
        } catch (...) {
            errors << input << ": " << currentFailure() << std::endl;
            status = 1;
        }
    }
    return status;
}

}  // namespace recolor::cli
