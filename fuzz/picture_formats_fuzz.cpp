// Reads arbitrary bytes as recolor-cli reads a file of any format, through each library's
// decoder; a picture that decodes is written in one of the formats and must read back with
// the same size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "formats/format_table.h"
#include "formats/row_handoff.h"
#include "fuzz/fuzz_checks.h"
#include "picture/errors.h"

namespace {

using namespace recolor;
using fuzz::isUsersMessage;
using fuzz::isWritersMessage;
using fuzz::require;

// Encoding is slow next to decoding; larger pictures are only decoded.
constexpr std::int64_t kLargestRewritten = 256 * 256;

void rewrite(const PictureFile& file, PictureFormat format) {
    MemoryByteSink sink;
    try {
        writePicture(file, {format, 75, false}, sink);
    } catch (const PictureFileError& error) {
        // A picture too large for the format (1 x 65501 as JPEG) is the encoder's to refuse.
        require(isWritersMessage(error.what()));
        return;
    }
    MemoryByteSource source(sink.bytes());
    const PictureFile again = readPicture(source, FormatSet::all());
    // AVIF stores an EXIF quarter turn as its own rotation, which comes back applied; the
    // library reads the orientation by its own rules, so either way round is an answer there.
    const bool same = again.picture.width() == file.picture.width() &&
                      again.picture.height() == file.picture.height();
    const bool turned = again.picture.width() == file.picture.height() &&
                        again.picture.height() == file.picture.width();
    require(same || (format == PictureFormat::Avif && turned));
}

// One of the formats with a writer, chosen by the input so that each is reached.
PictureFormat writableFormat(std::size_t choice) {
    std::vector<PictureFormat> writable;
    for (const FormatRow& row : formatTable()) {
        if (row.write != nullptr) writable.push_back(row.format);
    }
    return writable[choice % writable.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source({data, size});
    // Half the inputs are read as a large file is when it is written while read: the readers
    // that can pass their rows on as they go.
    RowHandoff handoff([](Picture&, std::size_t, std::size_t) {});
    PictureFile file;
    try {
        file = readPicture(source, FormatSet::all(), {}, size % 2 == 1 ? &handoff : nullptr);
    } catch (const PictureFileError& error) {
        require(isUsersMessage(error.what()));
        return 0;
    }
    const std::int64_t pixels = std::int64_t{file.picture.width()} * file.picture.height();
    if (!file.picture.empty() && pixels <= kLargestRewritten) {
        rewrite(file, writableFormat(size));
    }
    return 0;
}
