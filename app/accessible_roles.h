#pragma once

namespace recolor {

// Makes the swatches and picture views images to a screen reader; once is enough.
void installAccessibleImageRoles();

}  // namespace recolor
