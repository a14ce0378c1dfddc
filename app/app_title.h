#pragma once

#include <QString>

namespace recolor {

// The title the error box carries: the program file's name without its folder, cut before the
// first ".", every character after the first in lower case ("TOOL" gives "Tool", "my.tool"
// gives "my").
QString applicationTitle(const QString& programPath);

}  // namespace recolor
