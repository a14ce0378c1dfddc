#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace recolor::cli {

// The --report file of a batch, held for this process alone from before its first file to
// its end, so that a second run given the same name is refused rather than mixing its lines
// into this run's.
class ReportFile {
  public:
    ReportFile();
    ReportFile(ReportFile&&) noexcept;
    ReportFile& operator=(ReportFile&&) noexcept;
    ~ReportFile();

    // Opens the file `path` names (nothing for "": no report), leaving its bytes as they are
    // for now; one that is not there yet, or whose folder is not, waits for start(). Throws
    // UsageError when another live process is writing it.
    static ReportFile open(const std::string& path);
    // The refusal's words.
    static std::string heldElsewhereMessage(const std::string& path);

    bool wanted() const;

    // Empties the file for the batch about to start and gives the stream its lines go to,
    // each written to the file as it is flushed. A file not there yet is made only when
    // `outputsWritten`: a batch that writes nothing makes no report either. None when there
    // is no file to write, with error() or heldElsewhere() set when there should be.
    std::ostream* start(bool outputsWritten);
    // Why the file cannot be written, as <cerrno> names it; 0 when it can.
    int error() const;
    // A process that made the file after open() holds it.
    bool heldElsewhere() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace recolor::cli
