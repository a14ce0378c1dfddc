#include "formats/format_table.h"
#include "formats/webp/webp_codec.h"

// Apart from the codec, which needs its library: every build tells the format by its first
// bytes, also one that reads and writes BMP only.
namespace recolor {

bool isWebp(std::span<const std::uint8_t> head) {
    return head.size() >= 12 && startsWith(head, "RIFF") && startsWith(head.subspan(8), "WEBP");
}

}  // namespace recolor
