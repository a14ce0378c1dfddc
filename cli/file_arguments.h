#pragma once

#include <cstdint>
#include <string>

#include "cli/options.h"
#include "formats/any_picture.h"
#include "formats/picture_file.h"

namespace recolor::cli {

// "-" as INPUT is standard input and "-" as OUTPUT standard output; "./-" is a file named "-".
inline constexpr const char* kStandardStream = "-";

// Loads or saves the file an argument names, in any format recolor-cli knows, with the
// window's safe save; the load refuses from the header a picture beyond `limits`.
PictureFile loadArgument(const std::string& input, const ReadLimits& limits);
// saveArgument returns the bytes saved to a file, 0 for standard output.
std::uint64_t saveArgument(const PictureFile& file, const EncodeSettings& settings,
                           const std::string& output);

// The file a batch writes for `input`: its name in --output-dir, with --format's extension
// where one is asked for.
std::string batchOutputFor(const Options& options, const std::string& input);

// Removes what a batch killed outright (SIGKILL, the out-of-memory killer) left where the file
// system has no unnamed files, for the outputs of this batch: only a later run can.
void removeLeftoverTemporaries(const Options& options);

// Makes sure, before anything is written, that no output goes where it should not: two inputs
// of a batch that would write the same output, a batch output that is one of the inputs (the
// same file, however named), standard input in a batch, or a picture to a terminal. Throws
// UsageError naming the paths.
void checkOutputs(const Options& options);

}  // namespace recolor::cli
