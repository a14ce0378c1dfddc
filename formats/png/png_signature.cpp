#include "formats/format_table.h"
#include "formats/png/png_codec.h"

// Apart from the codec, which needs its library: every build tells the format by its first
// bytes, also one that reads and writes BMP only.
namespace recolor {

bool isPng(std::span<const std::uint8_t> head) { return startsWith(head, "\x89PNG\r\n\x1a\n"); }

}  // namespace recolor
