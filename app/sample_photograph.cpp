#include "app/sample_photograph.h"

#include <QResource>
#include <cstdint>
#include <span>

#include "app/window_formats.h"
#include "files/memory_stream.h"
#include "formats/any_picture.h"

namespace recolor {

// Read in place from the program file: the resource is stored uncompressed, and a copy of it
// first would cost a fresh 2.6 MB at every start.
PictureFile loadSamplePhotograph() {
    const QResource resource(QStringLiteral(":/sample/sample.bmp"));
    QByteArray unpacked;
    std::span<const std::uint8_t> bytes(resource.data(), static_cast<std::size_t>(resource.size()));
    if (resource.compressionAlgorithm() != QResource::NoCompression) {
        unpacked = resource.uncompressedData();
        bytes = std::span(reinterpret_cast<const std::uint8_t*>(unpacked.constData()),
                          static_cast<std::size_t>(unpacked.size()));
    }
    MemoryByteSource source(bytes);
    return readPicture(source, kWindowFormats);
}

}  // namespace recolor
