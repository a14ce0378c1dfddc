#pragma once

#include <QWidget>

#include "picture/colour_value.h"

namespace recolor {

// A rectangle with a one-pixel black outline, filled with its brush colour.
class Swatch : public QWidget {
    Q_OBJECT

  public:
    explicit Swatch(QWidget* parent = nullptr);

    ColourValue brushColour() const { return brushColour_; }
    void setBrushColour(ColourValue colour);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ColourValue brushColour_ = 0xFFFFFF;  // white until the first settings read
};

}  // namespace recolor
