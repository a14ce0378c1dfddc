/*
 * Keeps one replaceable presenter in a function-local static that starts as a modal critical
 * message box over the active window. presentError calls whichever presenter is installed, and
 * setErrorPresenter swaps in a new one, taking an empty function to mean the standard box.
 */
#include "app/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace recolor {
namespace {

void showMessageBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

ErrorPresenter& presenter() {
    static ErrorPresenter current = showMessageBox;
    return current;
}

}  // namespace

ErrorPresenter setErrorPresenter(ErrorPresenter replacement) {
    if (!replacement) replacement = showMessageBox;
    // After the swap, replacement holds the previous presenter, which is what the caller gets
    // back.
    std::swap(presenter(), replacement);
    return replacement;
}

void presentError(const QString& caption, const QString& text) { presenter()(caption, text); }

}  // namespace recolor
