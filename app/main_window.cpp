#include "app/main_window.h"

#include <QScrollArea>

#include "app/client_area.h"
#include "app/error_box.h"
#include "app/window_formats.h"
#include "convert/conversion_pass.h"
#include "formats/any_picture.h"

using namespace recolor;

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    createComponents();
    setAccessibleNames();
    connectHandlers();
    Button2->setFocus();  // taken up when the window first becomes active
    runGuarded([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers() {
    const auto bind = [this](Button* button, void (TForm1::*handler)(QObject*)) {
        connect(button, &QPushButton::clicked, this,
                [this, button, handler] { runGuarded([&] { (this->*handler)(button); }); });
    };
    bind(Button2, &TForm1::Button2Click);
    bind(Button3, &TForm1::Button3Click);
    bind(Button4, &TForm1::Button4Click);
    bind(Button1, &TForm1::Button1Click);
    bind(Button5, &TForm1::Button5Click);
    bind(Button6, &TForm1::Button6Click);
    bind(Button7, &TForm1::Button7Click);
    bind(Button8, &TForm1::Button8Click);
    bind(Button9, &TForm1::Button9Click);
}

// Qt reads "[*]" in a title as the modified marker; a path that holds one must show it as is.
void TForm1::setCaption(const QString& caption) {
    setWindowTitle(QString(caption).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void TForm1::Button2Click(QObject*) {
    PictureFile bmp;
    if (!OpenDialog1->Execute()) return;
    const QString path = OpenDialog1->FileName();
    setCaption(path);
    // The spare fits the picture shown now; dropped first, so that loading a large picture
    // needs no more memory than it did without one.
    spare_.clear();
    bmp = loadPicture(path.toStdString(), kWindowFormats);
    Image1->setPicture(bmp);
    const QSize shown = Image1->pictureSizeOnScreen();
    Image1->resize(Image1->width(), shown.height());
    Image1->resize(shown.width(), Image1->height());
    Image2->setPicture(Image1->file());
    Image3->setPicture(Image1->file());
    // The first conversion cannot rewrite in place, as the original shares the pixels.
    spare_.prepare(Image3->picture().pixelBytes().size());
}

void TForm1::Button3Click(QObject* Sender) {
    Button6Click(Sender);
    runConversionPass(multiplyTables(settings_));
}

void TForm1::Button4Click(QObject*) { close(); }

void TForm1::Button1Click(QObject*) {
    const PictureFile bmp = Image1->file();
    if (!SaveDialog1->Execute()) return;
    const QString path = SaveDialog1->FileName();
    setCaption(path);
    savePicture(bmp, kWindowSaveSettings, path.toStdString());
}

// The working store let go of here is what the next conversion would otherwise have to make
// anew, its pages all faulted in again: it is kept as the spare.
void TForm1::Button5Click(QObject*) {
    PictureFile working = Image3->file();
    showAsWorkingPicture(Image2->file());
    spare_.keep(working.picture.releaseStore());
}

void TForm1::Button6Click(QObject*) {
    const SettingsFieldTexts fields{
        Edit1->text().toStdU16String(), Edit2->text().toStdU16String(),
        Edit3->text().toStdU16String(), Edit5->text().toStdU16String(),
        Edit6->text().toStdU16String(), Edit7->text().toStdU16String(),
        Edit4->text().toStdU16String(),
    };
    if (readFilterSettings(fields, settings_)) Edit4->setText(QStringLiteral("100"));
    Shape1->setBrushColour(multiplyColour(settings_));
    Shape2->setBrushColour(overlayColour(settings_));
}

void TForm1::FormCreate(QObject* Sender) { Button6Click(Sender); }

void TForm1::Button7Click(QObject* Sender) {
    Button6Click(Sender);
    runConversionPass(additiveTables(settings_));
}

void TForm1::Button8Click(QObject* Sender) {
    Button3Click(Sender);
    Button7Click(Sender);
}

void TForm1::Button9Click(QObject* Sender) {
    Button7Click(Sender);
    Button3Click(Sender);
}

// Starts from the working picture and leaves the result in both the display and the working
// picture. The slots let go of the working picture while it is rewritten, so that pixels no
// other slot holds are rewritten in place instead of into a new store whose pages would all be
// touched for the first time; a pass that fails leaves both slots as they were.
void TForm1::runConversionPass(const ChannelTables& tables) {
    PictureFile working = Image3->file();
    Image1->setPicture({});
    Image3->setPicture({});
    try {
        convertPicture(working.picture, tables, spare_.take());
    } catch (...) {
        showAsWorkingPicture(working);
        throw;
    }
    showAsWorkingPicture(working);
}

void TForm1::showAsWorkingPicture(const PictureFile& picture) {
    Image1->setPicture(picture);
    Image3->setPicture(picture);
}
