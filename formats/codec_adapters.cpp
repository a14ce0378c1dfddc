#include "formats/codec_adapters.h"

#include <vector>

#include "files/memory_stream.h"
#include "picture/pixel_store.h"

namespace recolor {

PictureFile readWholeWith(WholeFileDecoder decode, ByteSource& source, const SizeLimits& limits) {
    return decode(readWhole(source, kMaxPixelStoreBytes), limits);
}

PictureFile readInOrderWith(InOrderDecoder decode, ByteSource& source, const SizeLimits& limits,
                            RowHandoff* handoff) {
    const std::uint64_t fileBytes = source.remaining();
    if (fileBytes != kUnknownLength) return decode(source, fileBytes, limits, handoff);
    // A pipe: its length, which bounds the picture a few bytes may claim, is known only once it
    // is read, and its rows then arrive all at once.
    const std::vector<std::uint8_t> file = readWhole(source, kMaxPixelStoreBytes);
    MemoryByteSource whole(file);
    return decode(whole, file.size(), limits, nullptr);
}

void writeRowsWith(RowsEncoder encode, const PictureFile& file, const EncodeSettings& settings,
                   ByteSink& sink) {
    Picture scratch;
    encode(encoderRows(file, scratch), file.metadata, settings, sink);
}

}  // namespace recolor
