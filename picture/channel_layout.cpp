/*
 * Chooses a pixel format's channel masks, its own or a fixed default for its depth, and describes
 * each channel's shift and width plus the stored bits no channel uses.
 */
#include "picture/channel_layout.h"

namespace recolor {

ChannelMasks effectiveMasks(const PixelFormat& format) {
    if (format.masks) {
        return *format.masks;
    }
    // Without masks, 16 bits is read as 5-5-5 with the top bit spare.
    if (format.bitsPerPixel == 16) {
        return {0x7C00, 0x03E0, 0x001F};
    }
    return {0xFF0000, 0xFF00, 0xFF};
}

ChannelLayout ChannelLayout::of(const PixelFormat& format) {
    const ChannelMasks masks = effectiveMasks(format);
    // Shifting by 32 is undefined, so 32 bits takes all ones; default 16-bit masks leave 0xFFFF &
    // ~0x7FFF = 0x8000 unused.
    const std::uint32_t pixelBits =
        format.bitsPerPixel >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << format.bitsPerPixel) - 1;
    return {describeMask(masks.red), describeMask(masks.green), describeMask(masks.blue),
            pixelBits & ~(masks.red | masks.green | masks.blue)};
}

}  // namespace recolor
