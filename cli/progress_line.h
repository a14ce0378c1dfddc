#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace recolor::cli {

// How many terminal columns UTF-8 text takes: two for a wide character, none for a combining
// one.
std::size_t displayWidth(std::string_view text);

struct BatchCounts {
    std::size_t done = 0;
    std::size_t total = 0;
    double seconds = 0;  // since the batch began
};

// The progress line's text: files done of total with a bar, files per second, time left and
// the name being written (already made safe to show), cut to fit `columns`.
std::string progressText(const BatchCounts& counts, std::string_view shownName, int columns);

// One line on a terminal that a batch rewrites in place as files finish. Anything else
// printed to the same terminal goes through clear() first, so that it starts on a clean line.
class ProgressLine {
  public:
    ProgressLine(std::ostream& terminal, int columns,
                 std::chrono::milliseconds redrawInterval = std::chrono::milliseconds(100));

    // Redraws at most once every redraw interval, and always for the last file.
    void update(std::size_t done, std::size_t total, std::string_view name);
    void clear();

  private:
    using Clock = std::chrono::steady_clock;

    std::ostream& terminal_;
    int columns_;
    std::chrono::milliseconds redrawInterval_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_{};
    bool shown_ = false;
};

}  // namespace recolor::cli
