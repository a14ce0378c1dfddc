#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace recolor {

// CMYK rows turned into sRGB through the file's own CMYK profile, with Little CMS. Perceptual
// intent: the profile maker's own rendering of the print for a display, which brings the
// paper's white and the darkest ink to sRGB's white and black, where a colorimetric rendering
// would leave a photograph greyish and dull.
class CmykToSrgb {
  public:
    // None when lcms2 cannot open the profile, the profile is not a CMYK one, or it gives no
    // transform: the caller then falls back to the plain rule. `inverted` for the samples of
    // files with Adobe's marker, which store 255 for no ink.
    static std::optional<CmykToSrgb> fromProfile(std::span<const std::uint8_t> profile,
                                                 bool inverted);

    // `width` CMYK pixels, 4 bytes each, into 3-byte BGR ones.
    void convertRow(const std::uint8_t* cmyk, std::uint8_t* bgr, std::uint32_t width) const;

  private:
    struct ContextRelease {
        void operator()(void* context) const;
    };
    struct TransformRelease {
        void operator()(void* transform) const;
    };
    // The transform is declared after its context, so that it goes first.
    std::unique_ptr<void, ContextRelease> context_;
    std::unique_ptr<void, TransformRelease> transform_;
};

// The sRGB profile as lcms2 writes it: what the pixels made by CmykToSrgb are in. Empty when
// it cannot be made.
const std::vector<std::uint8_t>& srgbProfile();

}  // namespace recolor
