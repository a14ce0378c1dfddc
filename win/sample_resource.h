#pragma once

#include <cstdint>
#include <span>

namespace recolor::win {

// The sample photograph's BMP file as the program file carries it, read in place: a resource
// stays mapped as long as the program runs, so nothing is copied.
std::span<const std::uint8_t> samplePhotographFile();

}  // namespace recolor::win
