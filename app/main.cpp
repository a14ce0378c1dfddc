#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/main_window.h"
#include "picture_files/file_io.h"

namespace {

QIcon applicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/icons/recolor-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// Everything the user reads is Japanese, whatever the system's language: the file dialogs and
// the message box's button too.
void installJapaneseQtTexts(QApplication& application, QTranslator& translator) {
    if (translator.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        application.installTranslator(&translator);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // A save past the file-size limit must fail with a message, not end the program.
    recolor::ignoreFileSizeSignal();
    // The program reads no command line: Qt sees only the program's name, so no option of its
    // own (-platform, -reverse, -style, ...) can change the window.
    int qtArgumentCount = argc > 0 ? 1 : 0;
    char* qtArguments[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgumentCount, qtArguments);
    QTranslator qtTexts;
    installJapaneseQtTexts(application, qtTexts);
    QApplication::setApplicationVersion(QStringLiteral(RECOLOR_VERSION));
    QApplication::setWindowIcon(applicationIcon());

    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
