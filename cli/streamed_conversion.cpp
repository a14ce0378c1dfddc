#include "cli/streamed_conversion.h"

#include <utility>

#include "cli/reading_thread.h"
#include "files/file_io.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"

namespace recolor::cli {
namespace {

// Abandons a save whose output lacks what the file turned out to carry after its rows.
struct LateMetadata {
    PictureMetadata whole;
};

// One read of the file and one write of the output, with `metadata` written before the rows.
std::uint64_t streamOnce(const std::string& input, const ReadLimits& limits,
                         const BandedRows::BandArrived& convert, const StreamPlan& plan,
                         const PictureMetadata* metadata, const std::string& output,
                         std::uint32_t bandRows) {
    std::uint64_t saved = 0;
    readFromFile(input, [&](ByteSource& source) {
        BandedRows bands(convert, bandRows);
        PictureMetadata read;
        ReadingThread reading(bands, [&] {
            try {
                read = streamPicture(source, limits, bands).metadata;
            } catch (const RowsOutOfOrder&) {
                // The file changed since its first read.
                throw PictureFileError(kReadErrorMessage);
            }
        });
        try {
            if (!bands.waitForBegin()) throw HandoffStopped();
            const RowsHead& head = bands.head();
            if (head.format != plan.head.format || head.width != plan.width ||
                head.height != plan.height || head.alpha != plan.alpha) {
                throw PictureFileError(kReadErrorMessage);
            }
            const PictureMetadata& written = metadata != nullptr ? *metadata : head.before;
            const FormatRow& row = formatRow(plan.settings.format);
            saved = writeToFile(output, [&](ByteSink& sink) {
                row.writeRows(bands.rows(plan.translucent), written, plan.settings, sink);
                bands.waitForEnd();
                reading.join();
                if (read != written) throw LateMetadata{std::move(read)};
            });
        } catch (const HandoffStopped&) {
            reading.join();
            reading.rethrowFailure();
            throw;
        }
    });
    return saved;
}

}  // namespace

std::optional<StreamPlan> planStream(
    ByteSource& source, const ReadLimits& limits,
    const std::function<EncodeSettings(const PictureFile&)>& settingsFor) {
    StreamPlan plan;
    // The output's format is known from the input's, before any row is decoded.
    OpacityProbe probe([&](const RowsHead& head) {
        PictureFile file;
        file.format = head.format;
        plan.settings = settingsFor(file);
        const FormatRow& output = formatRow(plan.settings.format);
        return isBuilt(output) && output.writeRows != nullptr;
    });
    try {
        plan.head = streamPicture(source, limits, probe);
        plan.metadataWhole = true;
    } catch (const OpacityProbe::OpacityKnown&) {
    } catch (const RowsOutOfOrder&) {
        return std::nullopt;
    }
    plan.head.format = probe.head().format;
    plan.width = probe.head().width;
    plan.height = probe.head().height;
    plan.alpha = probe.head().alpha;
    plan.translucent = probe.translucent();
    return plan;
}

std::uint64_t convertStreamed(const std::string& input, const ReadLimits& limits,
                              const BandedRows::BandArrived& convert, const StreamPlan& plan,
                              const std::string& output, std::uint32_t bandRows) {
    try {
        return streamOnce(input, limits, convert, plan,
                          plan.metadataWhole ? &plan.head.metadata : nullptr, output, bandRows);
    } catch (LateMetadata& late) {
        // Written again with all of it, now known.
        try {
            return streamOnce(input, limits, convert, plan, &late.whole, output, bandRows);
        } catch (const LateMetadata&) {
            // The file changed since it was read.
            throw PictureFileError(kReadErrorMessage);
        }
    }
}

}  // namespace recolor::cli
