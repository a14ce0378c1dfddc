/*
 * Works the real Qt file dialog behind the save and open buttons, typing into its file-name field
 * the way a user would. Clicking a button blocks until the modal dialog closes. For that reason
 * whenFileDialogOpens arms a timer first, and the timer polls for the dialog and answers it.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "window_fixture.h"

namespace recolor::testing {
namespace {

// Waits for the modal file dialog to come up, then lets `answer` work it like a user would.
void whenFileDialogOpens(const std::function<void(QFileDialog*, QLineEdit*)>& answer) {
    // The lambda holds its own copy of answer, because the caller's function object may be gone by
    // the time the timer fires.
    QTimer::singleShot(10, [answer] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            // findChild gives null if the dialog has no field of that name.
            answer(dialog, dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
            return;
        }
        // No visible dialog yet: the check is armed again and runs 10 ms later.
        whenFileDialogOpens(answer);
    });
}

// The field must have the keyboard focus, as for a user: without it the dialog takes every
// folder typed on the way for a selection of its own.
void typeAndConfirm(QFileDialog* dialog, QLineEdit* nameField, const QString& text) {
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }));
    nameField->setFocus();
    // Selecting everything makes the typed text replace any name already in the field.
    nameField->selectAll();
    QTest::keyClicks(nameField, text);
    QTest::keyClick(nameField, Qt::Key_Return);
    // A dialog that is still open did not accept the text, and rejecting it lets the blocked click
    // return instead of hanging the test.
    if (dialog->isVisible()) {
        ADD_FAILURE() << "Return did not confirm " << text.toStdString();
        dialog->reject();
    }
}

using RealFileDialog = WindowTest;

TEST_F(RealFileDialog, SaveTakesATypedPathAndOffersItAgainNextTime) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = QDir(folder.path()).filePath(QStringLiteral("typed"));

    QString title;
    whenFileDialogOpens([&](QFileDialog* dialog, QLineEdit* nameField) {
        title = dialog->windowTitle();
        typeAndConfirm(dialog, nameField, target);
    });
    click(form->Button1);
    ASSERT_TRUE(errors.boxes().empty());
    EXPECT_FALSE(title.isEmpty());
    // After saving, the window title shows the path it was saved to.
    EXPECT_EQ(form->windowTitle(), target);
    EXPECT_EQ(form->SaveDialog1->FileName(), target);
    EXPECT_EQ(QFileInfo(target).size(), static_cast<qint64>(sampleFileBytes().size()));

    QString offered;
    whenFileDialogOpens([&](QFileDialog* dialog, QLineEdit* nameField) {
        // The first selected file is the path the dialog offers; value(0) is empty when there is
        // none.
        offered = dialog->selectedFiles().value(0);
        // The name field holds only the file name, without its folder.
        EXPECT_EQ(nameField->text(), QStringLiteral("typed"));
        dialog->reject();
    });
    click(form->Button1);
    EXPECT_EQ(offered, target);
    EXPECT_EQ(form->windowTitle(), target);
}

TEST_F(RealFileDialog, OpenAcceptsTheNameOfAMissingFileAndReportsItUnreadable) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = QDir(folder.path()).filePath(QStringLiteral("missing.bmp"));
    whenFileDialogOpens([&](QFileDialog* dialog, QLineEdit* nameField) {
        typeAndConfirm(dialog, nameField, missing);
    });
    click(form->Button2);
    // The window takes the chosen name as its title even though the file cannot be read.
    EXPECT_EQ(form->windowTitle(), missing);
    ASSERT_EQ(errors.boxes().size(), 1u);
    EXPECT_TRUE(errors.boxes()[0].text.contains(missing));
}

}  // namespace
}  // namespace recolor::testing
