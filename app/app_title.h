#pragma once

#include <QString>

namespace recolor {

// The title the error box carries: the program file's name without its folder, cut before the
// first ".", every character after the first in lower case ("TOOL" gives "Tool", "my.tool"
// gives "my").
QString applicationTitle(const QString& programPath);

// An error message as the box shows it: a "." is appended when the last character's code lies
// above that of "." itself, so "。" gets one while ".", "!", ")" and " " do not.
QString withFinalStop(const QString& message);

}  // namespace recolor
