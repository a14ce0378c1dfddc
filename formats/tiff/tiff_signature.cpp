#include "formats/format_table.h"
#include "formats/tiff/tiff_codec.h"

// Apart from the codec, which needs its library: every build tells the format by its first
// bytes, also one that reads and writes BMP only.
namespace recolor {

bool isTiff(std::span<const std::uint8_t> head) {
    return startsWith(head, std::string_view("II*\0", 4)) ||
           startsWith(head, std::string_view("MM\0*", 4)) ||
           startsWith(head, std::string_view("II+\0", 4)) ||
           startsWith(head, std::string_view("MM\0+", 4));
}

}  // namespace recolor
