#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>
#include <cstdint>

#include "formats/picture_file.h"
#include "window/screen_pieces.h"

namespace recolor {

// A picture slot: holds one picture, with what its file said beside it, and, when shown, paints it
// at its natural size at the top-left corner, one picture pixel per device pixel; whatever the
// picture does not cover shows the window behind it.
class PictureView : public QWidget {
    Q_OBJECT

  public:
    explicit PictureView(QWidget* parent = nullptr);

    const Picture& picture() const { return file_.picture; }
    const PictureFile& file() const { return file_; }
    // Takes a copy of the picture (sharing its pixels until one of them is written).
    void setPicture(PictureFile file);

    // The control size that covers the picture exactly on this widget's screen: on a screen
    // that scales the window, a picture 1152 pixels wide covers 576 logical pixels at twice the
    // density. Rounded up so that the last picture column can still be scrolled into view.
    QSize pictureSizeOnScreen() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PictureFile file_;
    // The picture is painted straight from its pixels, converting only what is exposed.
    ScreenPieces pieces_;
};

}  // namespace recolor
