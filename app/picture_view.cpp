/*
 * Holds a decoded picture file and paints it one picture pixel per device pixel. The exposed
 * logical rectangle is scaled by the device pixel ratio into device pixels, ScreenPieces converts
 * only that area, piece by piece, and each piece is wrapped as a 32-bit RGB image and drawn at its
 * logical place. pictureSizeOnScreen divides the picture's size by the same ratio.
 */
#include "app/picture_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace recolor {
namespace {

// ceil gives a partly covered pixel its room: 1153 device pixels at ratio 2 give 577. The result
// is capped at QWIDGETSIZE_MAX.
int logicalExtent(std::int32_t devicePixels, qreal ratio) {
    const double extent = std::ceil(static_cast<double>(devicePixels) / ratio);
    return static_cast<int>(std::min<double>(extent, QWIDGETSIZE_MAX));
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setPicture(PictureFile file) {
    file_ = std::move(file);
    update();
}

QSize PictureView::pictureSizeOnScreen() const {
    const qreal ratio = devicePixelRatioF();
    return {logicalExtent(file_.picture.width(), ratio),
            logicalExtent(file_.picture.height(), ratio)};
}

void PictureView::paintEvent(QPaintEvent* event) {
    // An empty picture paints nothing, so the window behind shows through.
    if (file_.picture.empty()) return;
    const qreal ratio = devicePixelRatioF();
    // The exposed rectangle is what the scroll area shows of this control, or the newly shown
    // strip of a scroll: only those picture pixels are converted.
    const QRect exposed = event->rect();
    const QRect device =
        QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio).toAlignedRect();
    QPainter painter(this);
    pieces_.convert(file_.picture, {device.x(), device.y(), device.width(), device.height()},
                    [&](const PixelArea& piece, const std::uint32_t* pixels) {
                        // QImage wraps the piece's pixels without copying them, so it is drawn
                        // before the callback returns. Its stride of width × 4 takes the piece's
                        // rows as packed.
                        QImage shown(reinterpret_cast<const uchar*>(pixels), piece.width,
                                     piece.height, piece.width * 4, QImage::Format_RGB32);
                        shown.setDevicePixelRatio(ratio);
                        // The painter works in logical coordinates, so the device position is
                        // divided by the ratio; the image's own ratio makes it cover width / ratio
                        // logical pixels.
                        painter.drawImage(QPointF(piece.left, piece.top) / ratio, shown);
                    });
}

}  // namespace recolor
