#pragma once

#include "formats/any_picture.h"

namespace recolor {

// The window reads and writes BMP files and nothing else; every file it opens goes to the BMP
// reader, whose messages say what is wrong with it.
inline const FormatSet kWindowFormats{PictureFormat::Bmp};
inline constexpr EncodeSettings kWindowSaveSettings{PictureFormat::Bmp};

}  // namespace recolor
