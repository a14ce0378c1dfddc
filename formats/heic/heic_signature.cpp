#include "formats/format_table.h"
#include "formats/heic/heic_codec.h"

// Apart from the codec, which needs its library: every build tells the format by its first
// bytes, also one that reads and writes BMP only.
namespace recolor {

bool isHeic(std::span<const std::uint8_t> head) {
    return hasIsoBrand(head, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) &&
           !hasAvifBrand(head);
}

}  // namespace recolor
