/*
 * Checks how the shown window handles keys. Return, keypad Enter and Escape in a line edit leave
 * the focus there and click nothing, while Return, keypad Enter and Space on a focused button each
 * click it. SetUp connects every push button's clicked signal to a recorder, so a test can compare
 * the clicks in order. It also sets both file dialogs to cancel, so a click that reaches one of
 * them does not wait on a real dialog.
 */
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "window_fixture.h"

namespace recolor::testing {
namespace {

class Keyboard : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        answerOpenDialog(std::nullopt);
        answerSaveDialog(std::nullopt);
        // Each click appends its button, so two entries for one button mean it was clicked twice.
        for (QPushButton* button : form->findChildren<QPushButton*>()) {
            QObject::connect(button, &QPushButton::clicked,
                             [this, button] { clicked.push_back(button); });
        }
    }
    std::vector<QPushButton*> clicked;
};

TEST_F(Keyboard, EnterAndEscapeInAFieldClickNothing) {
    for (QWidget* field : {form->Edit1, form->Edit4, form->Edit7}) {
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(field, Qt::Key_Escape);
        // The focus staying in the field shows Escape neither closed the window nor moved out of
        // the field.
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
    EXPECT_TRUE(clicked.empty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(errors.boxes().empty());
}

TEST_F(Keyboard, AFocusedButtonIsClickedByEnterKeypadEnterAndSpace) {
    form->Button6->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->Button6, Qt::Key_Return);
    QTest::keyClick(form->Button6, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(form->Button6, Qt::Key_Space);
    // Three clicks, one per key, every one of them Button6.
    EXPECT_EQ(clicked, (std::vector<QPushButton*>(3, form->Button6)));
}

TEST_F(Keyboard, TabIntoAFieldSelectsItsTextSoTypingReplacesIt) {
    // Tab focus selects a line edit's whole text, so typing "75" replaces the field's value
    // instead of adding to it.
    form->Button4->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->Button4, Qt::Key_Tab);  // to Button1
    QTest::keyClick(form->Button1, Qt::Key_Tab);  // to Edit4
    ASSERT_EQ(QApplication::focusWidget(), form->Edit4);
    QTest::keyClicks(form->Edit4, "75");
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("75"));
}

TEST_F(Keyboard, CloseEndsTheWindowWithoutAQuestion) {
    // Space on Button4 closes the window at once: no modal box is left open and no error box is
    // shown.
    QTest::keyClick(form->Button4, Qt::Key_Space);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(errors.boxes().empty());
}

}  // namespace
}  // namespace recolor::testing
