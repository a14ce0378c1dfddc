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
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(fill.red, fill.green, fill.blue));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace recolor
