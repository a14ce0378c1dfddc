#pragma once

#include <QImage>
#include <QWidget>

#include "picture_files/picture.h"

namespace recolor {

// A picture slot: holds one picture and, when shown, paints it at its natural size at the
// top-left corner; whatever the picture does not cover shows the window behind it.
class PictureView : public QWidget {
    Q_OBJECT

  public:
    explicit PictureView(QWidget* parent = nullptr);

    const Picture& picture() const { return picture_; }
    // Takes a copy of the picture (sharing its pixels until one of them is written).
    void setPicture(Picture picture);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Picture picture_;
    // Built at the first paint after a change, so hidden slots never build one.
    QImage image_;
    bool imageIsCurrent_ = false;
};

}  // namespace recolor
