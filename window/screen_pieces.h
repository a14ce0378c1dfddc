#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "picture/picture.h"

namespace recolor {

// A rectangle of picture pixels, x from the left and y from the top.
struct PixelArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// What a display paints of its picture: the pixels of the exposed area converted for the
// screen (0xFFRRGGBB, rows top-down, a row `width` pixels long), only what is exposed, piece by
// piece so that even a grab of a whole huge picture needs a bounded buffer. The buffer is kept
// from paint to paint: a fresh one would have its pages faulted in anew every time.
class ScreenPieces {
  public:
    using Draw = std::function<void(const PixelArea& piece, const std::uint32_t* pixels)>;

    // Converts what `area` holds of the picture and hands it to `draw` a piece at a time.
    // Without the memory for a piece it stops there: what is painted stays, the rest shows
    // nothing.
    void convert(const Picture& picture, const PixelArea& area, const Draw& draw);

  private:
    std::uint32_t* buffer(std::int64_t pixels);

    std::unique_ptr<std::uint32_t[]> buffer_;
    std::int64_t bufferPixels_ = 0;
};

}  // namespace recolor
