#pragma once

#include <QLineEdit>
#include <QPushButton>

namespace recolor {

// A push button that is clicked by Enter as well as by the space bar while it has the focus,
// without ever being a default button.
class Button : public QPushButton {
    Q_OBJECT

  public:
    Button(const QString& caption, QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A single-line number field: text to the right; it selects its whole text when Tab brings the
// focus (QLineEdit's own behaviour), and Enter and Escape pass to the window, which ignores them.
class NumberField : public QLineEdit {
    Q_OBJECT

  public:
    NumberField(const QString& text, QWidget* parent);
};

}  // namespace recolor
