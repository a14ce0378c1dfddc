/*
 * Builds the error box title from the program path: what follows the last '/' (the whole path when
 * there is none, since -1 + 1 gives 0), cut at the first dot, its first character kept as is and
 * the rest lowered.
 */
#include "app/app_title.h"

namespace recolor {

QString applicationTitle(const QString& programPath) {
    const qsizetype folderEnd = programPath.lastIndexOf(u'/') + 1;
    QString name = programPath.mid(folderEnd);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

}  // namespace recolor
