#include "app/picture_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace recolor {
namespace {

// A whole-picture image of up to 256 MiB is kept for fast repaints; beyond that a 1-bit
// picture could ask for 32 times its own size, so only the exposed part is ever converted.
constexpr std::int64_t kLargestHeldPixels = std::int64_t{64} << 20;

bool fitsWholeImage(const Picture& picture) {
    return std::int64_t{picture.width()} * picture.height() <= kLargestHeldPixels;
}

// Rewrites `image` in place when it already has the picture's size, so its pages stay mapped.
void toImage(const Picture& picture, QImage& image) {
    if (picture.empty()) {
        image = QImage();
        return;
    }
    if (image.size() != QSize(picture.width(), picture.height())) {
        image = QImage(picture.width(), picture.height(), QImage::Format_RGB32);
    }
    if (image.isNull()) return;  // no memory for it: show nothing
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        picture.readRowArgb32(y, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    }
}

int logicalExtent(std::int32_t devicePixels, qreal ratio) {
    const double extent = std::ceil(static_cast<double>(devicePixels) / ratio);
    return static_cast<int>(std::min<double>(extent, QWIDGETSIZE_MAX));
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setPicture(Picture picture) {
    picture_ = std::move(picture);
    imageIsCurrent_ = false;
    update();
}

QSize PictureView::pictureSizeOnScreen() const {
    const qreal ratio = devicePixelRatioF();
    return {logicalExtent(picture_.width(), ratio), logicalExtent(picture_.height(), ratio)};
}

void PictureView::paintEvent(QPaintEvent* event) {
    if (picture_.empty()) return;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (!fitsWholeImage(picture_)) {
        paintPart(painter, event->rect(), ratio);
        return;
    }
    if (!imageIsCurrent_) {
        toImage(picture_, image_);
        imageIsCurrent_ = true;
    }
    if (image_.isNull()) return;
    image_.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), image_);
}

// Converts only the picture pixels under the exposed rectangle, which the scroll area keeps
// to what the window shows.
void PictureView::paintPart(QPainter& painter, const QRect& exposed, qreal ratio) const {
    const QRect device = QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio)
                             .toAlignedRect()
                             .intersected(QRect(0, 0, picture_.width(), picture_.height()));
    if (device.isEmpty()) return;
    QImage part(device.size(), QImage::Format_RGB32);
    if (part.isNull()) return;
    const PixelCodec codec(picture_);
    for (int y = 0; y < device.height(); ++y) {
        const std::uint8_t* row = picture_.displayRow(device.y() + y);
        auto* out = reinterpret_cast<QRgb*>(part.scanLine(y));
        if (row == nullptr) {
            std::fill_n(out, device.width(), qRgb(0, 0, 0));
            continue;
        }
        for (int x = 0; x < device.width(); ++x) {
            const Rgb colour = codec.decode(codec.load(row, device.x() + x));
            out[x] = qRgb(colour.red, colour.green, colour.blue);
        }
    }
    part.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(device.topLeft()) / ratio, part);
}

}  // namespace recolor
