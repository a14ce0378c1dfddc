/*
 * Supplies the window icon from bundled PNGs in five sizes, and installs Qt's own Japanese texts
 * when their translation file is found in Qt's translations folder.
 */
#include "app/application_setup.h"

#include <QLibraryInfo>
#include <QLocale>

namespace recolor {

QIcon applicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/icons/recolor-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

void installJapaneseQtTexts(QApplication& application, QTranslator& translator) {
    // When no Japanese qtbase file is found, nothing is installed and Qt keeps its built-in texts.
    // The translator is installed by address, so the caller keeps it alive while the application
    // runs.
    if (translator.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        application.installTranslator(&translator);
    }
}

}  // namespace recolor
