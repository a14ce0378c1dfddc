#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/any_picture.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"

namespace recolor::cli {

// Loads the file `input` as loadArgument() does, converts its rows with `convert` and saves it
// as saveArgument() does, in the settings `settingsFor` picks for what was read (the picture
// may still be empty then). A large file whose formats allow it is written on one thread while
// it is read on another: each row is converted and written once it is read. Nothing is saved
// before the whole input has been read, and a read failure is reported as itself. An `output`
// that is `input` itself is written once the input is closed. With `warning`, the reader's
// warning of the file read goes there.
std::uint64_t convertFileToFile(
    const std::string& input, const ReadLimits& limits, const RowHandoff::RowsArrived& convert,
    const std::function<EncodeSettings(const PictureFile&)>& settingsFor, const std::string& output,
    std::string* warning = nullptr);

}  // namespace recolor::cli
