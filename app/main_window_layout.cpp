// The window's fixed layout: every component at its own place, in pixels from the client
// area's top-left corner, created in the order that also gives the tab order.
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/client_area.h"
#include "app/main_window.h"
#include "app/sample_photograph.h"

using namespace recolor;

namespace {

QFont tahoma(int pixelHeight) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelHeight);
    return font;
}

constexpr int kWindowFont = 11;

void place(QWidget* component, int left, int top, int width, int height, int fontHeight) {
    component->setGeometry(left, top, width, height);
    if (fontHeight != kWindowFont) component->setFont(tahoma(fontHeight));
}

// Where the column of controls ends and the picture begins.
constexpr int kColumnRight = 186;

// The fonts at hand draw Japanese wider than the layout was drawn for; a label that would run
// past the column, under the picture, is condensed to its design width instead.
void keepInColumn(QLabel* label, int designWidth) {
    QFont font = label->font();
    int stretch = std::min(100, 100 * designWidth / std::max(1, label->width()));
    while (label->x() + label->width() > kColumnRight && stretch >= 50) {
        font.setStretch(stretch--);
        label->setFont(font);
        label->adjustSize();
    }
}

QLabel* makeLabel(QWidget* parent, const QString& text, int left, int top, int width,
                  int fontHeight) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (fontHeight != kWindowFont) label->setFont(tahoma(fontHeight));
    label->move(left, top);
    label->adjustSize();
    keepInColumn(label, width);
    return label;
}

Button* makeButton(QWidget* parent, const QString& caption, int left, int top, int width,
                   int height, int fontHeight = kWindowFont) {
    auto* button = new Button(caption, parent);
    place(button, left, top, width, height, fontHeight);
    return button;
}

NumberField* makeField(QWidget* parent, const QString& text, int left, int top, int width) {
    auto* field = new NumberField(text, parent);
    place(field, left, top, width, 27, 16);
    return field;
}

PictureView* makeSlot(QWidget* parent, const PictureFile& picture, int left, int top, int width,
                      int height) {
    auto* slot = new PictureView(parent);
    slot->setGeometry(left, top, width, height);
    slot->setPicture(picture);
    return slot;
}

Swatch* makeSwatch(QWidget* parent, int left, int top) {
    auto* swatch = new Swatch(parent);
    swatch->setGeometry(left, top, 90, 31);
    return swatch;
}

}  // namespace

QString initialCaption() {
    return QStringLiteral(
        "乗算＆加算色変換ソフト　BMP画像用　サンプル写真: Trevor \"Freespace\" (CC BY 4.0)");
}

void TForm1::createComponents() {
    setWindowTitle(initialCaption());
    setFont(tahoma(kWindowFont));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(1372, 939);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidgetResizable(true);
    clientArea_ = new ClientArea;
    clientArea_->setBackgroundRole(QPalette::Button);
    scrollArea_->setWidget(clientArea_);
    // The scroll area fills the client area; the components themselves are never moved.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scrollArea_);
    QWidget* area = clientArea_;

    const PictureFile sample = loadSamplePhotograph();
    Image1 = makeSlot(area, sample, 192, 24, 1169, 908);
    Label1 = makeLabel(area, QStringLiteral("R"), 38, 61, 10, 16);
    Label4 = makeLabel(area, QStringLiteral("%"), 131, 305, 16, 16);
    Label5 = makeLabel(area, QStringLiteral("かける色の透明度"), 38, 280, 115, 16);
    Image2 = makeSlot(area, sample, 1119, 111, 105, 105);
    Image2->hide();
    Label2 = makeLabel(area, QStringLiteral("G"), 91, 61, 11, 16);
    Label3 = makeLabel(area, QStringLiteral("B"), 150, 61, 9, 16);
    Shape1 = makeSwatch(area, 54, 24);
    Image3 = makeSlot(area, sample, 1119, 252, 105, 105);
    Image3->hide();
    Label6 = makeLabel(area, QStringLiteral("BMPファイルのみです。"), 68, 469, 103, kWindowFont);
    Label7 = makeLabel(area, QStringLiteral("BMPファイルのみです。"), 79, 812, 103, kWindowFont);
    Label8 = makeLabel(area, QStringLiteral("乗算部分のフィルター"), 37, 119, 134, 16);
    Label9 = makeLabel(area, QStringLiteral("R"), 38, 222, 10, 16);
    Label10 = makeLabel(area, QStringLiteral("G"), 91, 222, 11, 16);
    Label11 = makeLabel(area, QStringLiteral("B"), 150, 222, 9, 16);
    Shape2 = makeSwatch(area, 54, 185);
    Label12 = makeLabel(area, QStringLiteral("乗算部分のフィルター"), 37, 338, 134, 16);
    Button2 = makeButton(area, QStringLiteral("画像ファイルの読み込み"), 16, 488, 157, 33, 12);
    Edit1 = makeField(area, QStringLiteral("255"), 16, 86, 49);
    Button4 = makeButton(area, QStringLiteral("close"), 16, 893, 157, 33, 13);
    Button1 = makeButton(area, QStringLiteral("変換後の画像を名前を付けて保存"), 8, 831, 178, 34);
    Edit4 = makeField(area, QStringLiteral("50"), 73, 305, 52);
    Edit2 = makeField(area, QStringLiteral("0"), 71, 86, 49);
    Edit3 = makeField(area, QStringLiteral("0"), 126, 86, 49);
    Button5 = makeButton(area, QStringLiteral("元の画像に戻す"), 16, 736, 157, 33);
    Button6 = makeButton(area, QStringLiteral("かぶせる色と透明度を決める"), 16, 381, 159, 33);
    Button3 = makeButton(area, QStringLiteral("乗算色変換 (1)"), 16, 552, 157, 33);
    Edit5 = makeField(area, QStringLiteral("0"), 16, 247, 49);
    Edit6 = makeField(area, QStringLiteral("255"), 71, 247, 49);
    Edit7 = makeField(area, QStringLiteral("255"), 126, 247, 49);
    Button7 = makeButton(area, QStringLiteral("加算色変換 (2)"), 16, 591, 157, 34);
    Button8 = makeButton(area, QStringLiteral("乗算・加算色変換 (1) to (2)"), 16, 631, 157, 34);
    Button9 = makeButton(area, QStringLiteral("加算・乗算色変換 (2) to (1)"), 16, 671, 157, 34);
    OpenDialog1 = std::make_unique<QtFileDialog>(QtFileDialog::Purpose::Open, this);
    SaveDialog1 = std::make_unique<QtFileDialog>(QtFileDialog::Purpose::Save, this);

    QWidget* const tabOrder[] = {Button2, Edit1,   Button4, Button1, Edit4, Edit2,
                                 Edit3,   Button5, Button6, Button3, Edit5, Edit6,
                                 Edit7,   Button7, Button8, Button9};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    // Japanese captions may run a few pixels wider in the fonts at hand than the layout allows;
    // the picture stays on top so that no caption ever draws over it.
    Image1->raise();
    clientArea_->fitComponents();
}
