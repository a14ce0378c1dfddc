#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "app/error_box.h"
#include "app/file_dialog.h"
#include "app/main_window.h"
#include "tests/window/picture_checks.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace recolor::testing {

// A file dialog that answers from the test: a path to confirm, or nothing to cancel.
class ScriptedDialog : public FileDialog {
  public:
    std::optional<QString> answer;
    int executed = 0;

    bool Execute() override;
    QString FileName() const override { return fileName_; }

  private:
    QString fileName_;
};

struct ErrorBox {
    QString caption;
    QString text;
};

// The error boxes shown while it lives, captured instead of opened.
class ErrorBoxRecorder {
  public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    const std::vector<ErrorBox>& boxes() const { return boxes_; }

  private:
    std::vector<ErrorBox> boxes_;
    ErrorPresenter previous_;
};

// The window as the user sees it after start: shown and active, error boxes captured.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;

    void click(QWidget* button);
    void typeInto(QWidget* field, const QString& text);
    ScriptedDialog* answerOpenDialog(std::optional<QString> answer);
    ScriptedDialog* answerSaveDialog(std::optional<QString> answer);

    ErrorBoxRecorder errors;
    std::unique_ptr<TForm1> form;
};

// The colour of a grabbed image's pixel, in device pixels.
Rgb shownAt(const QImage& image, int x, int y);
inline Rgb shownAt(const QImage& image, QPoint at) { return shownAt(image, at.x(), at.y()); }
void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes);

}  // namespace recolor::testing
