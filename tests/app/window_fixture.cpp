/*
 * Implements the shared window test support. ScriptedDialog returns a scripted answer and counts
 * how often it runs. ErrorBoxRecorder installs itself as the error presenter for its lifetime and
 * puts the previous presenter back afterwards. WindowTest builds, shows and activates the form.
 * The answer helpers replace the form's own open or save dialog object, so they must be called
 * after SetUp has created the form.
 */
#include "window_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

namespace recolor::testing {

bool ScriptedDialog::Execute() {
    ++executed;
    // With no answer the dialog reports a cancel and keeps its previous file name.
    if (!answer) return false;
    fileName_ = *answer;
    return true;
}

// The recorder is declared before the form in WindowTest, so it is built first and destroyed last,
// and boxes shown while the form is made or torn down are still captured.
ErrorBoxRecorder::ErrorBoxRecorder()
    : previous_(setErrorPresenter([this](const QString& caption, const QString& text) {
          boxes_.push_back({caption, text});
      })) {}

ErrorBoxRecorder::~ErrorBoxRecorder() { setErrorPresenter(previous_); }

void WindowTest::SetUp() {
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

void WindowTest::click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

void WindowTest::typeInto(QWidget* field, const QString& text) {
    field->setFocus(Qt::TabFocusReason);  // selects the whole text, so typing replaces it
    // Delete removes the selected text, so only the typed text is left in the field.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    ASSERT_EQ(static_cast<QLineEdit*>(field)->text(), text);
}

namespace {

ScriptedDialog* replaceDialog(std::unique_ptr<FileDialog>& dialog, std::optional<QString> answer) {
    auto scripted = std::make_unique<ScriptedDialog>();
    scripted->answer = std::move(answer);
    // This pointer stays valid only while the form holds this dialog; a later answer call for the
    // same dialog frees it.
    ScriptedDialog* kept = scripted.get();
    dialog = std::move(scripted);
    return kept;
}

}  // namespace

ScriptedDialog* WindowTest::answerOpenDialog(std::optional<QString> answer) {
    return replaceDialog(form->OpenDialog1, std::move(answer));
}

ScriptedDialog* WindowTest::answerSaveDialog(std::optional<QString> answer) {
    return replaceDialog(form->SaveDialog1, std::move(answer));
}

Rgb shownAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue())};
}

void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

}  // namespace recolor::testing
