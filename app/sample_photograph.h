#pragma once

#include "formats/picture_file.h"

namespace recolor {

// The photograph every picture slot holds at start, read from the program's own resources.
PictureFile loadSamplePhotograph();

}  // namespace recolor
