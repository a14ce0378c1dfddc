#include "app/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>

#include "app/app_title.h"
#include "app/error_text.h"
#include "picture/errors.h"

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

void showError(const std::string& message) {
    const QString caption = applicationTitle(QCoreApplication::applicationFilePath());
    presenter()(caption, QString::fromStdString(withFinalStop(message)));
}

}  // namespace

ErrorPresenter setErrorPresenter(ErrorPresenter replacement) {
    if (!replacement) replacement = showMessageBox;
    std::swap(presenter(), replacement);
    return replacement;
}

void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception&) {
        showError(userMessage(std::current_exception()));
    }
}

}  // namespace recolor
