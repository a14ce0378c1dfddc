#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

#include "picture_files/picture.h"

namespace recolor {

// A picture slot: holds one picture and, when shown, paints it at its natural size at the
// top-left corner, one picture pixel per device pixel; whatever the picture does not cover
// shows the window behind it.
class PictureView : public QWidget {
    Q_OBJECT

  public:
    explicit PictureView(QWidget* parent = nullptr);

    const Picture& picture() const { return picture_; }
    // Takes a copy of the picture (sharing its pixels until one of them is written).
    void setPicture(Picture picture);

    // The control size that covers the picture exactly on this widget's screen: on a screen
    // that scales the window, a picture 1152 pixels wide covers 576 logical pixels at twice the
    // density. Rounded up so that the last picture column can still be scrolled into view.
    QSize pictureSizeOnScreen() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintPart(QPainter& painter, const QRect& exposed, qreal ratio) const;

    Picture picture_;
    // Built at the first paint after a change, so hidden slots never build one; a picture too
    // large to hold this way is painted straight from its pixels, part by part.
    QImage image_;
    bool imageIsCurrent_ = false;
};

}  // namespace recolor
