#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/channel_layout.h"
#include "picture/picture.h"

namespace recolor {

// Stored pixel values of one picture's format and the colours they stand for.
class PixelCodec {
  public:
    explicit PixelCodec(const Picture& picture);

    std::uint32_t load(const std::uint8_t* row, std::int32_t x) const;
    void store(std::uint8_t* row, std::int32_t x, std::uint32_t stored) const;

    Rgb decode(std::uint32_t stored) const;
    // The stored value nearest to the colour; bits of `previous` that no channel uses (the
    // fourth byte of a 32-bit pixel) are kept.
    std::uint32_t encode(Rgb colour, std::uint32_t previous) const;

  private:
    std::uint32_t nearestTableIndex(Rgb colour) const;

    const Picture* picture_;
    int bitsPerPixel_ = 0;
    bool plainRgb_ = false;  // 24 or 32 bits without masks: the channels are whole bytes
    ChannelLayout channels_;
};

// Table entries a stored index can reach: a table longer than the depth allows has entries no
// pixel can name.
std::size_t reachableEntries(const Picture& picture);

}  // namespace recolor
