/*
 * Turns what became of each file of a batch into JSON text for the report. jsonString escapes a
 * path or message so that any bytes survive, and reportLine joins the fields into one line with
 * its keys always in the same order.
 */
#include "cli/batch_report.h"

#include <array>
#include <optional>

#include "text/utf8.h"

namespace recolor::cli {
namespace {

void appendEscape(std::string& out, unsigned code) {
    static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

const char* statusName(FileOutcome::Status status) {
    switch (status) {
        case FileOutcome::Status::Converted:
            return "converted";
        case FileOutcome::Status::Failed:
            return "failed";
        case FileOutcome::Status::Skipped:
            return "skipped";
    }
    // Reached only for a value outside the three listed, which then reads as a failure.
    return "failed";
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const std::optional<Utf8Character> character = decodeUtf8(text, i);
        if (!character) {
            appendEscape(out, 0xDC00U + static_cast<unsigned char>(text[i]));
            // Stepping one byte lets decoding pick up again at the next byte, so one bad byte
            // costs one escape.
            ++i;
            continue;
        }
        const char32_t code = character->code;
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 0x20 || code == 0x7F) {
            appendEscape(out, static_cast<unsigned>(code));
        } else {
            out.append(text.substr(i, character->length));
        }
        i += character->length;
    }
    out += '"';
    return out;
}

std::string reportLine(std::string_view input, std::string_view output, const FileOutcome& outcome,
                       std::uint64_t milliseconds) {
    std::string line = "{\"input\":" + jsonString(input) + ",\"output\":" + jsonString(output) +
                       ",\"status\":\"" + statusName(outcome.status) + "\"";
    // Every key in every line, null where it has no value, so that a reader need not ask
    // which keys a line has.
    const bool failed = outcome.status == FileOutcome::Status::Failed;
    // A failure's message is escaped like the paths; any other status writes null, and bytes are
    // the reverse.
    line += ",\"message\":" + (failed ? jsonString(outcome.message) : std::string("null"));
    line += ",\"bytes\":" + (failed ? std::string("null") : std::to_string(outcome.bytes));
    line += ",\"milliseconds\":" + std::to_string(milliseconds) + "}\n";
    return line;
}

}  // namespace recolor::cli
