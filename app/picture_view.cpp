#include "app/picture_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "picture/row_converter.h"

namespace recolor {
namespace {

// The most pixels converted for the screen in one piece: a full-HD view in one piece, and a
// bound on the buffer however large a painted area is asked for (a grab of the whole picture).
constexpr std::int64_t kPiecePixels = std::int64_t{1} << 21;
constexpr std::int32_t kPieceColumns = 4096;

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
    if (file_.picture.empty()) return;
    const qreal ratio = devicePixelRatioF();
    // The exposed rectangle is what the scroll area shows of this control, or the newly shown
    // strip of a scroll: only those picture pixels are converted.
    const QRect exposed = event->rect();
    const QRect device =
        QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio)
            .toAlignedRect()
            .intersected(QRect(0, 0, file_.picture.width(), file_.picture.height()));
    if (device.isEmpty()) return;
    QPainter painter(this);
    const RowConverter converter(file_.picture);
    const int columns = std::min(device.width(), kPieceColumns);
    const int rows = static_cast<int>(std::max<std::int64_t>(1, kPiecePixels / columns));
    for (int top = device.top(); top <= device.bottom(); top += rows) {
        for (int left = device.left(); left <= device.right(); left += columns) {
            const QRect piece = QRect(left, top, columns, rows).intersected(device);
            paintPiece(painter, converter, piece, ratio);
        }
    }
}

// Converts the picture pixels of `piece` (device pixels) into the screen buffer and paints them.
void PictureView::paintPiece(QPainter& painter, const RowConverter& converter, const QRect& piece,
                             qreal ratio) {
    QImage shown = screenBuffer(piece.size());
    if (shown.isNull()) return;  // no memory for it: show nothing
    for (int y = 0; y < piece.height(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(shown.scanLine(y));
        const std::uint8_t* row = file_.picture.displayRow(piece.y() + y);
        if (row == nullptr) {
            std::fill_n(out, piece.width(), 0xFF000000u);
            continue;
        }
        converter.convert(row, piece.x(), piece.width(), out);
    }
    shown.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(piece.topLeft()) / ratio, shown);
}

// A view of `size` onto one buffer kept from paint to paint: a fresh one for each paint would
// have its pages faulted in anew every time.
QImage PictureView::screenBuffer(QSize size) {
    const std::int64_t needed = std::int64_t{size.width()} * size.height();
    if (screenBufferPixels_ < needed) {
        screenBuffer_.reset();  // the old one goes before the new one comes
        screenBufferPixels_ = 0;
        try {
            screenBuffer_ =
                std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(needed));
        } catch (const std::bad_alloc&) {
            return {};  // no memory for it: show nothing
        }
        screenBufferPixels_ = needed;
    }
    return QImage(reinterpret_cast<uchar*>(screenBuffer_.get()), size.width(), size.height(),
                  size.width() * 4, QImage::Format_RGB32);
}

}  // namespace recolor
