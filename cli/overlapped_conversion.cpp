#include "cli/overlapped_conversion.h"

#include <exception>
#include <optional>

#include "cli/file_arguments.h"
#include "cli/reading_thread.h"
#include "cli/streamed_conversion.h"
#include "files/file_io.h"
#include "files/processors.h"
#include "formats/format_table.h"

namespace recolor::cli {
namespace {

// Abandons a save whose output lacks what the file turned out to carry after its rows.
struct LateMetadata {};

void convertWhole(PictureFile& file, const RowHandoff::RowsArrived& convert) {
    if (!file.picture.empty()) {
        convert(file.picture, 0, static_cast<std::size_t>(file.picture.height()));
    }
}

std::uint64_t convertOverlapped(
    ByteSource& source, const ReadLimits& limits, const RowHandoff::RowsArrived& convert,
    const std::function<EncodeSettings(const PictureFile&)>& settingsFor, const std::string& output,
    std::string& warning) {
    RowHandoff handoff(convert);
    PictureFile read;
    ReadingThread reading(handoff,
                          [&] { read = readPicture(source, FormatSet::all(), limits, &handoff); });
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
                        if (read.metadata != handoff.head().metadata) {
                            throw LateMetadata{};
                        }
                        warning = read.warning;
                    });
                } catch (const LateMetadata&) {
                    // Written again below with all of it.
                } catch (const RowsOutOfOrder&) {
                    // An output written in order only, for an encoder that writes by offset:
                    // written below from the whole picture.
                }
            }
        }
        handoff.waitForEnd();
        reading.join();
        reading.rethrowFailure();
        if (!begun) convertWhole(read, convert);
        warning = read.warning;
        return saveArgument(read, settingsFor(read), output);
    } catch (const HandoffStopped&) {
        reading.join();
        reading.rethrowFailure();
        throw;
    }
}

}  // namespace

std::uint64_t convertFileToFile(
    const std::string& input, const ReadLimits& limits, const RowHandoff::RowsArrived& convert,
    const std::function<EncodeSettings(const PictureFile&)>& settingsFor, const std::string& output,
    std::string* warning, const ConversionPaths& paths) {
    std::uint64_t saved = 0;
    std::string passedOver;
    std::optional<PictureFile> read;
    std::optional<StreamPlan> plan;
    // A file written over itself is replaced only once it is closed: Windows refuses to put a
    // new file in the place of one that is open.
    const bool overItself = input == output;
    bool large = false;
    bool manyPixels = false;
    readFromFile(input, [&](ByteSource& source) {
        const std::uint64_t length = source.remaining();
        const bool streamable = !overItself && length != kUnknownLength;
        large = streamable && length >= paths.largeFrom;
        if (large) {
            plan = planStream(source, limits, settingsFor);
            return;
        }
        ReadLimits held = limits;
        if (streamable) held.mostHeldPixels = paths.mostHeldPixels;
        try {
            read = readPicture(source, FormatSet::all(), held);
        } catch (const PictureBetterStreamed&) {
            manyPixels = true;
        }
    });
    if (manyPixels) {
        readFromFile(input,
                     [&](ByteSource& source) { plan = planStream(source, limits, settingsFor); });
        large = true;
    }
    bool streamedOut = false;
    if (plan) {
        try {
            saved =
                convertStreamed(input, limits, convert, *plan, output, passedOver, paths.bandRows);
            streamedOut = true;
        } catch (const RowsOutOfOrder&) {
            // An output written in order only (a device) for an encoder that writes by offset:
            // nothing was written to it yet.
        }
    }
    if (!streamedOut && large) {
        readFromFile(input, [&](ByteSource& source) {
            if (availableProcessors() > 1) {
                saved = convertOverlapped(source, limits, convert, settingsFor, output, passedOver);
                return;
            }
            read = readPicture(source, FormatSet::all(), limits);
        });
    }
    if (read) {
        convertWhole(*read, convert);
        saved = saveArgument(*read, settingsFor(*read), output);
        passedOver = read->warning;
    }
    if (warning != nullptr) *warning = std::move(passedOver);
    return saved;
}

}  // namespace recolor::cli
