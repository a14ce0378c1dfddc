/*
 * Reports the Windows style, with drives, shares and both separators, for this build.
 */
#include "files/paths.h"

namespace recolor {

PathStyle nativePathStyle() { return PathStyle::Windows; }

}  // namespace recolor
