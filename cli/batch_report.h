#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace recolor::cli {

// What became of one input of a batch.
struct FileOutcome {
    enum class Status { Converted, Failed, Skipped };
    Status status = Status::Converted;
    std::string message;      // why, when it failed
    std::uint64_t bytes = 0;  // the output's size, when converted or skipped
    std::string warning;      // what the reader passed over, when converted
};

// Text as a JSON string, quotes included. Well-formed UTF-8 stays as it is; every byte that is
// not part of it becomes \udcXX (0xDC00 plus the byte), the escape Python's "surrogateescape"
// reads back into the very bytes, so that no file name is lost or merged with another.
std::string jsonString(std::string_view text);

// One line of --report, line break included: input, output, status, the message of a failure
// (null for any other), the output's bytes (null for a failure), and the milliseconds the file
// took.
std::string reportLine(std::string_view input, std::string_view output, const FileOutcome& outcome,
                       std::uint64_t milliseconds);

}  // namespace recolor::cli
