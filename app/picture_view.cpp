#include "app/picture_view.h"

#include <QPainter>
#include <cstdint>

namespace recolor {
namespace {

QImage toImage(const Picture& picture) {
    if (picture.empty()) return {};
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    if (image.isNull()) return {};  // too large for the screen's image memory: show nothing
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        picture.readRowArgb32(y, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    }
    return image;
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setPicture(Picture picture) {
    picture_ = std::move(picture);
    imageIsCurrent_ = false;
    image_ = QImage();
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    if (!imageIsCurrent_) {
        image_ = toImage(picture_);
        imageIsCurrent_ = true;
    }
    if (image_.isNull()) return;
    // One picture pixel per device pixel, also on screens that scale the window.
    image_.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image_);
}

}  // namespace recolor
