#pragma once

#include "formats/metadata.h"

namespace recolor {

// Keeps an ICC profile only when it describes RGB pixels, as every decoded picture holds: one
// for grey or CMYK samples, attached to the RGB pixels made of them, would tell every later
// reader the wrong colours. The colour space is the one the profile's header names.
void keepOnlyRgbProfile(PictureMetadata& metadata);

}  // namespace recolor
