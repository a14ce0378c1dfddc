#include "formats/format_table.h"
#include "formats/jpeg/jpeg_codec.h"

// Apart from the codec, which needs its library: every build tells the format by its first
// bytes, also one that reads and writes BMP only.
namespace recolor {

bool isJpeg(std::span<const std::uint8_t> head) { return startsWith(head, "\xFF\xD8\xFF"); }

}  // namespace recolor
