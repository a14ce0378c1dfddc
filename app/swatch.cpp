#include "app/swatch.h"

#include <QPainter>

namespace recolor {

Swatch::Swatch(QWidget* parent) : QWidget(parent) {}

void Swatch::setBrushColour(ColourValue colour) {
    if (colour == brushColour_) return;
    brushColour_ = colour;
    update();
}

void Swatch::paintEvent(QPaintEvent*) {
    const Rgb fill = resolveColour(brushColour_);
    // Filled rather than stroked, so that the outline is one pixel thick in the layout's
    // units and reaches the very edge on screens that scale the window as well.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), QColor(fill.red, fill.green, fill.blue));
}

}  // namespace recolor
