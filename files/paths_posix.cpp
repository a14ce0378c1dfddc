/*
 * Reports the POSIX style, with "/" alone, for this build.
 */
#include "files/paths.h"

namespace recolor {

PathStyle nativePathStyle() { return PathStyle::Posix; }

}  // namespace recolor
