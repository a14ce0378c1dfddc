/*
 * Turns the options into a batch output's name, the limits a picture is read under, and how it is
 * written. --format takes precedence over the output's extension in both readLimitsFor and
 * encodeSettingsFor. The header check can therefore judge the output in the format the encoder
 * will use.
 */
#include "cli/output_format.h"

#include "formats/format_table.h"

namespace recolor::cli {

std::string outputFileName(const Options& options, const std::string& name) {
    return options.format ? withExtensionOf(name, *options.format) : name;
}

ReadLimits readLimitsFor(const Options& options, const std::string& output) {
    ReadLimits limits;
    limits.mostPixels = options.maxPixels;
    limits.fitOutput = true;
    // Neither says it: the input's own format, as below.
    limits.writtenAs = options.format ? options.format : formatOfExtension(output);
    return limits;
}

EncodeSettings encodeSettingsFor(const Options& options, const PictureFile& input,
                                 const std::string& output) {
    EncodeSettings settings;
    // In place a file keeps its format, whatever its name says.
    settings.format =
        options.inPlace ? input.format
                        : options.format.value_or(formatOfExtension(output).value_or(input.format));
    settings.quality = options.quality.value_or(kDefaultQuality);
    // A quality given on the command line turns a lossless WebP input lossy. Without one, it stays
    // lossless even when --lossless is absent.
    const bool keepsLosslessWebp =
        input.format == PictureFormat::Webp && input.lossless && !options.quality;
    settings.lossless = options.lossless || keepsLosslessWebp;
    return settings;
}

}  // namespace recolor::cli
