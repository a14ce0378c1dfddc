#include <QApplication>
#include <QTranslator>

#include "app/application_setup.h"
#include "app/main_window.h"
#include "files/file_io.h"

int main(int argc, char* argv[]) {
    // A save past the file-size limit must fail with a message, not end the program.
    recolor::ignoreFileSizeSignal();
    // The program reads no command line: Qt sees only the program's name, so no option of its
    // own (-platform, -reverse, -style, ...) can change the window.
    int qtArgumentCount = argc > 0 ? 1 : 0;
    char* qtArguments[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgumentCount, qtArguments);
    QTranslator qtTexts;
    recolor::installJapaneseQtTexts(application, qtTexts);
    QApplication::setApplicationVersion(QStringLiteral(RECOLOR_VERSION));
    QApplication::setWindowIcon(recolor::applicationIcon());

    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
