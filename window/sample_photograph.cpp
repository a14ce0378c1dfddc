/*
 * Decodes the sample photograph from bytes already in memory, through a byte source over the span,
 * with the window's formats only.
 */
#include "window/sample_photograph.h"

#include "files/memory_stream.h"
#include "formats/any_picture.h"
#include "window/window_formats.h"

namespace recolor {

PictureFile decodeSamplePhotograph(std::span<const std::uint8_t> file) {
    MemoryByteSource source(file);
    return readPicture(source, kWindowFormats);
}

}  // namespace recolor
