#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/any_picture.h"
#include "formats/picture_file.h"
#include "formats/row_handoff.h"

namespace recolor::cli {

// Smaller files are read, then written: a second thread, or a second read to learn a
// picture's opacity, would cost more than it saves, and a batch of them keeps every processor
// busy anyway.
inline constexpr std::uint64_t kLargeFileBytes = std::uint64_t{1} << 20;

// A smaller file may still hold a large picture (a flat one compresses a thousandfold): one of
// more pixels than this, 24 MB of RGB, is streamed too where its formats allow it.
inline constexpr std::uint64_t kMostHeldPixels = std::uint64_t{8} << 20;

// Where convertFileToFile() takes which path: the tests take every one with small files.
struct ConversionPaths {
    std::uint64_t largeFrom = kLargeFileBytes;
    std::uint32_t bandRows = 0;  // 0 for bands sized by the row's bytes
    std::uint64_t mostHeldPixels = kMostHeldPixels;
};

// Loads the file `input` as loadArgument() does, converts its rows with `convert` and saves it
// as saveArgument() does, in the settings `settingsFor` picks for what was read (the picture
// may still be empty then). A large file, or a large picture, whose formats allow it is streamed:
// read, converted and written a band of rows at a time on two threads, never held whole, so that
// its size is bounded by its formats and --max-pixels rather than by memory; a picture that may
// hold opacity is read once first to learn whether it does. Another large file whose reader gives
// its rows in order is written on one thread while it is read whole on another. Nothing is
// saved before the whole input has been read, and a read failure is reported as itself. An
// `output` that is `input` itself is written once the input is closed. With `warning`, the
// reader's warning of the file read goes there.
std::uint64_t convertFileToFile(
    const std::string& input, const ReadLimits& limits, const RowHandoff::RowsArrived& convert,
    const std::function<EncodeSettings(const PictureFile&)>& settingsFor, const std::string& output,
    std::string* warning = nullptr, const ConversionPaths& paths = {});

}  // namespace recolor::cli
