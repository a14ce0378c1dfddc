#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "window_fixture.h"

namespace recolor::testing {
namespace {

using RealErrorBox = WindowTest;

// A bad field, as the user meets it: the box the program really opens, its caption the
// program file's name.
TEST_F(RealErrorBox, HasTheProgramsTitleTheStopIconAndOneOkButton) {
    const ErrorPresenter recorder = setErrorPresenter({});  // the real box
    typeInto(form->Edit2, QStringLiteral("abc"));
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QTimer::singleShot(10, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    click(form->Button6);
    setErrorPresenter(recorder);
    EXPECT_EQ(caption, QStringLiteral("app_tests"));
    EXPECT_EQ(text, QStringLiteral("''abc'' は整数ではありません."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_TRUE(form->isVisible());  // the window carries on
}

}  // namespace
}  // namespace recolor::testing
