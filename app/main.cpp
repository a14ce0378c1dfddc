#include <QApplication>
#include <QIcon>

#include "app/main_window.h"

namespace {

QIcon applicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/icons/recolor-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QApplication::setWindowIcon(applicationIcon());

    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
