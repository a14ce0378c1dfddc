#include "cli/streamed_conversion.h"

#include <utility>

#include "cli/reading_thread.h"
#include "files/file_io.h"
#include "formats/bmp/bmp_writer.h"
#include "formats/format_errors.h"
#include "formats/format_table.h"

namespace recolor::cli {
namespace {

// Abandons a save whose output lacks what the file turned out to carry after its rows.
struct LateMetadata {
    PictureMetadata whole;
};

// One read of the file and one write of the output, with `metadata` written before the rows
// when it is known; rows with opacity written with it when `translucent`, and otherwise
// watched for a pixel that is not opaque.
std::uint64_t streamOnce(const std::string& input, const ReadLimits& limits,
                         const BandedRows::BandArrived& convert, const StreamPlan& plan,
                         bool translucent, const PictureMetadata* metadata,
                         const std::string& output, std::string& warning, std::uint32_t bandRows) {
    std::uint64_t saved = 0;
    // JPEG holds no opacity and BMP writes the fourth byte as it is: their encoders write the
    // same bytes either way.
    const bool watchOpacity = !translucent && plan.settings.format != PictureFormat::Jpeg &&
                              plan.settings.format != PictureFormat::Bmp;
    readFromFile(input, [&](ByteSource& source) {
        BandedRows bands(convert, bandRows, watchOpacity);
        PictureFile read;
        ReadingThread reading(bands, [&] {
            try {
                read = streamPicture(source, limits, bands);
            } catch (const RowsOutOfOrder&) {
                // The file changed since its header was read.
                throw PictureFileError(kReadErrorMessage);
            }
        });
        try {
            if (!bands.waitForBegin()) throw HandoffStopped();
            const RowsHead& head = bands.head();
            if (head.format != plan.head.format || head.width != plan.head.width ||
                head.height != plan.head.height || head.alpha != plan.head.alpha) {
                throw PictureFileError(kReadErrorMessage);
            }
            const PictureMetadata& written = metadata != nullptr ? *metadata : head.before;
            const FormatRow& row = formatRow(plan.settings.format);
            saved = writeToFile(output, [&](ByteSink& sink) {
                row.writeRows(bands.rows(translucent), written, plan.settings, sink);
                bands.waitForEnd();
                reading.join();
                if (read.metadata != written) throw LateMetadata{std::move(read.metadata)};
                warning = std::move(read.warning);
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
    HeadProbe probe([&](const RowsHead& head) {
        PictureFile file;
        file.format = head.format;
        plan.settings = settingsFor(file);
        const FormatRow& output = formatRow(plan.settings.format);
        if (plan.settings.format == PictureFormat::Bmp && !writesRowsOf(head)) return false;
        return isBuilt(output) && output.writeRows != nullptr;
    });
    try {
        (void)streamPicture(source, limits, probe);
    } catch (const HeadProbe::HeadRead&) {
        plan.head = probe.head();
        return plan;
    } catch (const RowsOutOfOrder&) {
    }
    return std::nullopt;
}

std::uint64_t convertStreamed(const std::string& input, const ReadLimits& limits,
                              const BandedRows::BandArrived& convert, const StreamPlan& plan,
                              const std::string& output, std::string& warning,
                              std::uint32_t bandRows) {
    bool translucent = false;
    std::optional<PictureMetadata> metadata;
    // Each of the two things a pass can learn too late is learned once: a third pass knows both.
    for (int pass = 0; pass < 3; ++pass) {
        try {
            return streamOnce(input, limits, convert, plan, translucent,
                              metadata ? &*metadata : nullptr, output, warning, bandRows);
        } catch (LateMetadata& late) {
            if (metadata) break;
            metadata = std::move(late.whole);
        } catch (const BandedRows::OpacityTurnedUp&) {
            if (translucent) break;
            translucent = true;
        }
    }
    // The file changed between its reads.
    throw PictureFileError(kReadErrorMessage);
}

}  // namespace recolor::cli
