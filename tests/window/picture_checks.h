#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture/colour_value.h"
#include "picture/picture.h"

// What the window's tests, with Qt and without, compare pictures with.
namespace recolor::testing {

// The sample photograph's file, as the program carries it.
inline const std::vector<std::uint8_t>& sampleFileBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream file(RECOLOR_SAMPLE_PATH, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    }();
    return bytes;
}

// A pixel of the sample photograph read straight from its file, x from the left, y from the top.
inline Rgb samplePixel(std::int32_t x, std::int32_t y) {
    constexpr std::size_t kPixelData = 54, kRowBytes = 1152 * 3, kRows = 768;
    const std::uint8_t* bgr = sampleFileBytes().data() + kPixelData +
                              (kRows - 1 - static_cast<std::size_t>(y)) * kRowBytes +
                              static_cast<std::size_t>(x) * 3;
    return Rgb{bgr[2], bgr[1], bgr[0]};
}

inline Rgb rgbOf(ColourValue value) {
    return Rgb{static_cast<std::uint8_t>(value & 0xFF),
               static_cast<std::uint8_t>((value >> 8) & 0xFF),
               static_cast<std::uint8_t>((value >> 16) & 0xFF)};
}

inline bool samePixels(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (std::int32_t y = 0; y < a.height(); ++y) {
        for (std::int32_t x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
        }
    }
    return true;
}

}  // namespace recolor::testing
