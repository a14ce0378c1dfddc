/*
 * Draws one line of batch progress on a terminal: count, a bar, files a second, time left and the
 * current name, cut to the terminal's width. Widths are counted in terminal columns, with a byte
 * that does not decode as UTF-8 taking one column. ProgressLine::update redraws from the line's
 * start and erases what a longer earlier line left. clear() erases the line.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "cli/shell_quote.h"
#include "text/character_width.h"
#include "text/utf8.h"

namespace recolor::cli {
namespace {

// The end of `text` that fits in `columns`, cut on a character boundary.
std::string_view lastColumns(std::string_view text, std::size_t columns) {
    // UTF-8 decodes only forwards, so every character's start is gathered first. Then widths are
    // added from the end until the next character would overflow. For "aé" in one column, only "é"
    // is kept.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        const auto character = decodeUtf8(text, i);
        i += character ? character->length : 1;
    }
    std::size_t width = 0;
    std::size_t from = text.size();
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        width += displayWidth(text.substr(*start, from - *start));
        if (width > columns) break;
        from = *start;
    }
    return text.substr(from);
}

// The start of `text` that fits in `columns`, cut on a character boundary.
std::string_view firstColumns(std::string_view text, std::size_t columns) {
    // Stops before the character that overflows, so a two-column character with one column left is
    // dropped, and the result may be a column short.
    std::size_t width = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        const auto character = decodeUtf8(text, end);
        const std::size_t length = character ? character->length : 1;
        width += displayWidth(text.substr(end, length));
        if (width > columns) break;
        end += length;
    }
    return text.substr(0, end);
}

// A name cut in its middle, so that both its folder and its extension stay in view, and the
// quotes around a quoted name with them.
std::string middleCut(std::string_view name, std::size_t columns) {
    if (columns == 0) return {};
    // Half of the rest goes to the head, and the tail gets what the head did not use. With 9
    // columns: 8 kept, 4 head, 4 tail.
    const std::size_t kept = columns - 1;  // "…" takes one
    const std::string_view head = firstColumns(name, kept / 2);
    const std::string_view tail = lastColumns(name.substr(head.size()), kept - displayWidth(head));
    return std::string(head) + "…" + std::string(tail);
}

// Files a second: with a decimal below 10, so that slow first files do not show as 0.
std::string rateText(std::size_t done, double rate) {
    // With nothing done there is no rate yet.
    if (done == 0) return "-";
    // From 9.95 up, a tenth would round to 10.0, so whole numbers are shown. 3.26 gives tenths 33,
    // shown as "3.3".
    if (rate >= 9.95) return std::to_string(std::lround(rate));
    const long tenths = std::lround(rate * 10);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string minutesAndSeconds(double seconds) {
    // Clamped so an infinite estimate, from a rate of 0 after a first file, shows as 5999:59. 125
    // seconds shows as "2:05".
    const long whole = std::lround(std::clamp(seconds, 0.0, 359999.0));
    const long rest = whole % 60;
    return std::to_string(whole / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string bar(std::size_t done, std::size_t total) {
    constexpr std::size_t kCells = 20;
    // Cells fill by floor: 7 of 20 files fill 7 of 20 cells. With no files, the bar shows full.
    const std::size_t filled = total == 0 ? kCells : done * kCells / total;
    std::string cells(kCells + 2, '-');
    cells.front() = '[';
    cells.back() = ']';
    cells.replace(1, filled, filled, '#');
    return cells;
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto character = decodeUtf8(text, i);
        width += character ? terminalColumnsOf(character->code) : 1;
        i += character ? character->length : 1;
    }
    return width;
}

std::string progressText(const BatchCounts& counts, std::string_view shownName, int columns) {
    const double rate = counts.seconds > 0 ? static_cast<double>(counts.done) / counts.seconds : 0;
    const std::string left =
        counts.done == 0
            ? "-:--"
            : minutesAndSeconds(static_cast<double>(counts.total - counts.done) / rate);
    std::string text = std::to_string(counts.done);
    text.append("/").append(std::to_string(counts.total)).append(" ");
    text.append(bar(counts.done, counts.total)).append(" ");
    text.append(rateText(counts.done, rate)).append(" 件/秒 残り ").append(left).append(" ");
    // The last column stays free: writing into it makes some terminals wrap the line.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    const std::size_t used = displayWidth(text);
    // The counts alone fill the room: their end is kept and the name is dropped. Below, used <
    // room, so room - used cannot wrap.
    if (used >= room) return std::string(lastColumns(text, room));
    if (displayWidth(shownName) <= room - used) return text + std::string(shownName);
    return text + middleCut(shownName, room - used);
}

ProgressLine::ProgressLine(std::ostream& terminal, int columns,
                           std::chrono::milliseconds redrawInterval)
    : terminal_(terminal), columns_(columns), redrawInterval_(redrawInterval) {}

void ProgressLine::update(std::size_t done, std::size_t total, std::string_view name) {
    const Clock::time_point now = Clock::now();
    // Redraws are skipped within the interval, except the first one and the one where done reaches
    // total.
    if (shown_ && done < total && now - lastDrawn_ < redrawInterval_) return;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The name is escaped before it is measured, so its quotes count toward the width.
    terminal_ << '\r' << progressText({done, total, seconds}, shellEscaped(name), columns_)
              << "\x1b[K" << std::flush;
    lastDrawn_ = now;
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    terminal_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}

}  // namespace recolor::cli
