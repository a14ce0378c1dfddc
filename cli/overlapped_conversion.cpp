#include "cli/overlapped_conversion.h"

#include <exception>
#include <optional>
#include <thread>

#include "cli/file_arguments.h"
#include "files/file_io.h"
#include "files/processors.h"
#include "formats/format_table.h"

namespace recolor::cli {
namespace {

// Smaller files are read, then written: a second thread would cost more than the overlap saves,
// and a batch of them keeps every processor busy anyway.
constexpr std::uint64_t kOverlappedBytes = std::uint64_t{1} << 20;

// Abandons a save whose output lacks what the file turned out to carry after its rows.
struct LateMetadata {};

void convertWhole(PictureFile& file, const RowHandoff::RowsArrived& convert) {
    if (!file.picture.empty()) {
        convert(file.picture, 0, static_cast<std::size_t>(file.picture.height()));
    }
}

// Reads `source` on a thread of its own until joined; the reading gives up at its next row
// once the writing has failed.
class ReadingThread {
  public:
    ReadingThread(ByteSource& source, const ReadLimits& limits, RowHandoff& handoff)
        : handoff_(handoff), thread_([this, &source, &limits] {
              try {
                  file_ = readPicture(source, FormatSet::all(), limits, &handoff_);
              } catch (...) {
                  failure_ = std::current_exception();
              }
              handoff_.end(failure_);
          }) {}
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;
    ~ReadingThread() {
        handoff_.giveUp();
        join();
    }

    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // After join(): the file read, or the reading's own failure rethrown.
    PictureFile& file() {
        if (failure_) std::rethrow_exception(failure_);
        return file_;
    }

  private:
    RowHandoff& handoff_;
    PictureFile file_;
    std::exception_ptr failure_;
    std::thread thread_;
};

std::uint64_t convertOverlapped(
    ByteSource& source, const ReadLimits& limits, const RowHandoff::RowsArrived& convert,
    const std::function<EncodeSettings(const PictureFile&)>& settingsFor, const std::string& output,
    std::string& warning) {
    RowHandoff handoff(convert);
    ReadingThread reading(source, limits, handoff);
    try {
        const bool begun = handoff.waitForBegin();
        if (begun && handoff.rowsInOrder()) {
            const EncodeSettings settings = settingsFor(handoff.head());
            const FormatRow& row = formatRow(settings.format);
            if (row.writeRows != nullptr) {
                try {
                    return writeToFile(output, [&](ByteSink& sink) {
                        row.writeRows(handoff.rows(), handoff.head().metadata, settings, sink);
                        handoff.waitForEnd();
                        reading.join();
                        if (reading.file().metadata != handoff.head().metadata) {
                            throw LateMetadata{};
                        }
                        warning = reading.file().warning;
                    });
                } catch (const LateMetadata&) {
                    // Written again below with all of it.
                }
            }
        }
        handoff.waitForEnd();
        reading.join();
        PictureFile& file = reading.file();
        if (!begun) convertWhole(file, convert);
        warning = file.warning;
        return saveArgument(file, settingsFor(file), output);
    } catch (const HandoffStopped&) {
        reading.join();
        (void)reading.file();  // the reading's own failure
        throw;
    }
}

}  // namespace

std::uint64_t convertFileToFile(
    const std::string& input, const ReadLimits& limits, const RowHandoff::RowsArrived& convert,
    const std::function<EncodeSettings(const PictureFile&)>& settingsFor, const std::string& output,
    std::string* warning) {
    std::uint64_t saved = 0;
    std::string passedOver;
    std::optional<PictureFile> read;
    // A file written over itself is replaced only once it is closed: Windows refuses to put a
    // new file in the place of one that is open.
    const bool overItself = input == output;
    readFromFile(input, [&](ByteSource& source) {
        const std::uint64_t length = source.remaining();
        if (!overItself && length != kUnknownLength && length >= kOverlappedBytes &&
            availableProcessors() > 1) {
            saved = convertOverlapped(source, limits, convert, settingsFor, output, passedOver);
            return;
        }
        read = readPicture(source, FormatSet::all(), limits);
    });
    if (read) {
        convertWhole(*read, convert);
        saved = saveArgument(*read, settingsFor(*read), output);
        passedOver = read->warning;
    }
    if (warning != nullptr) *warning = std::move(passedOver);
    return saved;
}

}  // namespace recolor::cli
