#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "formats/any_picture.h"
#include "formats/picture_file.h"
#include "formats/row_stream.h"

namespace recolor::cli {

// What the header of a file to be streamed says, and the output's settings.
struct StreamPlan {
    RowsHead head;  // its metadata aside
    EncodeSettings settings;
};

// Reads the header of the file `source` holds. None for a file that cannot be streamed into the
// format `settingsFor` picks: its rows do not come in order, or the output's encoder needs them
// all first. The header's refusals and read failures pass through.
std::optional<StreamPlan> planStream(
    ByteSource& source, const ReadLimits& limits,
    const std::function<EncodeSettings(const PictureFile&)>& settingsFor);

// Converts the file `input` to `output` as planned, a band of rows at a time on two threads:
// the reading and converting on one, the encoding on this one, in memory that does not grow
// with the picture. Rows with opacity are written as opaque until a pixel that is not turns up;
// the file is then read and written again with it, as it is when chunks after the rows add
// metadata, so that the bytes are those of the whole-picture path. `bandRows`, when not 0, fixes
// the rows of a band. The output is saved only once the whole input has been read and the output
// written; a failure reports itself and leaves nothing behind.
// The reader's warning of the file read goes to `warning`.
std::uint64_t convertStreamed(const std::string& input, const ReadLimits& limits,
                              const BandedRows::BandArrived& convert, const StreamPlan& plan,
                              const std::string& output, std::string& warning,
                              std::uint32_t bandRows = 0);

}  // namespace recolor::cli
