#include "app/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <new>
#include <string>

#include "app/app_title.h"
#include "picture_files/errors.h"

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

// An error that wraps another is shown with the innermost message that is not empty.
std::string innermostMessage(const std::exception& error) {
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        std::string message = innermostMessage(inner);
        if (!message.empty()) return message;
    } catch (...) {
    }
    return error.what();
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
    } catch (const std::bad_alloc&) {
        showError(kOutOfMemoryMessage);
    } catch (const std::exception& error) {
        showError(innermostMessage(error));
    }
}

}  // namespace recolor
