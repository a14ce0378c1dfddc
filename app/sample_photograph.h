#pragma once

#include "picture_files/picture.h"

namespace recolor {

// The photograph every picture slot holds at start, read from the program's own resources.
Picture loadSamplePhotograph();

}  // namespace recolor
