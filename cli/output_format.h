#pragma once

#include <string>

#include "cli/options.h"
#include "formats/any_picture.h"
#include "formats/picture_file.h"

namespace recolor::cli {

// The name a batch gives the output of the file `name`: the same, or with --format the
// format's extension in place of its own.
std::string outputFileName(const Options& options, const std::string& name);

// What a picture to be written to `output` must fit, checked from its header: --max-pixels,
// and the largest side of the format encodeSettingsFor() will choose.
ReadLimits readLimitsFor(const Options& options, const std::string& output);

// How `output` is written for a picture read from `input`: in --format's format, else the
// one OUTPUT's extension names, else the input's own; a lossless WebP input stays lossless
// unless a quality is asked for.
EncodeSettings encodeSettingsFor(const Options& options, const PictureFile& input,
                                 const std::string& output);

}  // namespace recolor::cli
