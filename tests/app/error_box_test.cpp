#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <new>
#include <stdexcept>

#include "picture/errors.h"
#include "window_fixture.h"

namespace recolor::testing {
namespace {

TEST(ErrorBox, ShowsWhatEscapesAHandlerUnderTheProgramsTitle) {
    ErrorBoxRecorder recorder;
    bool afterThrow = false;
    runGuarded([&] {
        throw std::runtime_error("読めません");
        afterThrow = true;
    });
    runGuarded([] {});
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_FALSE(afterThrow);
    EXPECT_EQ(recorder.boxes()[0].caption, QStringLiteral("app_tests"));
    EXPECT_EQ(recorder.boxes()[0].text, QStringLiteral("読めません."));
}

TEST(ErrorBox, OutOfMemoryShowsTheSystemsText) {
    ErrorBoxRecorder recorder;
    runGuarded([] { throw std::bad_alloc(); });
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, QString::fromUtf8(kOutOfMemoryMessage) + u'.');
}

TEST(ErrorBox, AWrappedErrorShowsTheInnermostMessageUnlessItIsEmpty) {
    ErrorBoxRecorder recorder;
    const auto throwNested = [](const char* inner) {
        try {
            throw std::runtime_error(inner);
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    };
    runGuarded([&] { throwNested("inner"); });
    runGuarded([&] { throwNested(""); });
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[0].text, QStringLiteral("inner."));
    EXPECT_EQ(recorder.boxes()[1].text, QStringLiteral("outer."));
}

TEST(ErrorBox, TheStandardBoxHasTheStopIconAndOneOkButton) {
    setErrorPresenter({});  // the real box, as the program shows it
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
    runGuarded([] { throw std::runtime_error("壊れています"); });
    EXPECT_EQ(caption, QStringLiteral("app_tests"));
    EXPECT_EQ(text, QStringLiteral("壊れています."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

}  // namespace
}  // namespace recolor::testing
