/*
 * Builds the window from the control table, gives the model this window as its port together with
 * the program's path and the sample photograph's bytes, and routes every button click to the
 * model. The port methods translate between the model's UTF-8 and UTF-16 strings and Qt's QString.
 * They look components up by ControlId through component<>(), which throws when an id's slot holds
 * no widget of the expected kind. Order matters in the constructor: the components are made and
 * named before the model exists, and handlers are connected only once a model is there to receive
 * the clicks.
 */
#include "app/main_window.h"

#include <QCoreApplication>

#include "app/error_box.h"
#include "app/sample_photograph.h"

using namespace recolor;

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    createComponents();
    nameComponents();
    // sample lives only until the constructor returns.
    const SamplePhotographFile sample;
    model_ = std::make_unique<WindowModel>(
        *this, QCoreApplication::applicationFilePath().toStdString(), sample.bytes());
    connectHandlers();
    // Taken up when the window first becomes active.
    component<QWidget>(windowProperties().firstFocus)->setFocus();
    // start() runs last, after the handlers are connected and the focus is requested.
    FormCreate(this);
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers() {
    for (const Control& c : controlTable()) {
        if (c.kind != ControlKind::Button) continue;
        // Each button's id is captured by value, so its click reaches model_->click with that id.
        // The numbered ButtonNClick methods are separate ways into the model that these
        // connections do not use.
        connect(component<Button>(c.id), &QPushButton::clicked, this,
                [this, id = c.id] { model_->click(id); });
    }
}

void TForm1::Button2Click(QObject*) { model_->load(); }
void TForm1::Button3Click(QObject*) { model_->multiply(); }
void TForm1::Button4Click(QObject*) { model_->close(); }
void TForm1::Button1Click(QObject*) { model_->save(); }
void TForm1::Button5Click(QObject*) { model_->revert(); }
void TForm1::Button6Click(QObject*) { model_->readSettings(); }
void TForm1::FormCreate(QObject*) { model_->start(); }
void TForm1::Button7Click(QObject*) { model_->blend(); }
void TForm1::Button8Click(QObject*) { model_->multiplyThenBlend(); }
void TForm1::Button9Click(QObject*) { model_->blendThenMultiply(); }

std::optional<std::string> TForm1::chooseFileToOpen() {
    if (!OpenDialog1->Execute()) return std::nullopt;
    // toStdString gives the chosen path in UTF-8.
    return OpenDialog1->FileName().toStdString();
}

std::optional<std::string> TForm1::chooseFileToSave() {
    if (!SaveDialog1->Execute()) return std::nullopt;
    return SaveDialog1->FileName().toStdString();
}

std::u16string TForm1::fieldText(ControlId field) const {
    // Throws std::invalid_argument when field is not a number field.
    return component<NumberField>(field)->text().toStdU16String();
}

void TForm1::setFieldText(ControlId field, std::u16string_view text) {
    component<NumberField>(field)->setText(
        QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

void TForm1::showColour(ControlId swatch, ColourValue colour) {
    component<Swatch>(swatch)->setBrushColour(colour);
}

void TForm1::showPicture(const PictureFile* picture) {
    // A null picture clears the view by setting an empty PictureFile.
    Image1->setPicture(picture != nullptr ? *picture : PictureFile{});
}

// Height first, then width, as the display has always been sized.
void TForm1::fitDisplayToPicture() {
    const QSize shown = Image1->pictureSizeOnScreen();
    Image1->resize(Image1->width(), shown.height());
    Image1->resize(shown.width(), Image1->height());
}

// Qt reads "[*]" in a title as the modified marker; a path that holds one must show it as is.
void TForm1::setCaption(std::string_view caption) {
    setWindowTitle(fromUtf8(caption).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void TForm1::showError(std::string_view caption, std::string_view text) {
    presentError(fromUtf8(caption), fromUtf8(text));
}

void TForm1::closeWindow() { close(); }
