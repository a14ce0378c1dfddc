/*
 * Button clicks itself on Return or Enter only while it has the focus, and is never a default
 * button. NumberField only right-aligns its text and centres it vertically.
 */
#include "app/controls.h"

#include <QKeyEvent>

namespace recolor {

Button::Button(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
}

void Button::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        // Returned without passing the key on, so it does not also reach the window.
        return;
    }
    QPushButton::keyPressEvent(event);
}

NumberField::NumberField(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace recolor
