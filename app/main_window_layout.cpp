// The window's fixed layout, as the control table gives it: every component at its own place,
// in pixels from the client area's top-left corner, made in the table's order.
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/accessible_roles.h"
#include "app/client_area.h"
#include "app/main_window.h"

using namespace recolor;

namespace {

// The control table's strings are UTF-8.
QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

// The size is set in pixels rather than points, so the text matches the table's pixel layout.
QFont windowFont(int pixelHeight) {
    QFont font(fromUtf8(windowProperties().fontFamily));
    font.setPixelSize(pixelHeight);
    return font;
}

// A component in another size than the window's font gets a font of its own.
void setFontPixels(QWidget* component, int pixelHeight) {
    if (pixelHeight != windowProperties().fontPixels) component->setFont(windowFont(pixelHeight));
}

// Geometry comes straight from the table's pixel rectangle; no layout moves the component later.
void place(QWidget* component, const Control& control) {
    const ControlRect& r = control.rect;
    component->setGeometry(r.left, r.top, r.width, r.height);
    setFontPixels(component, control.fontPixels);
}

// The fonts at hand draw Japanese wider than the layout was drawn for; a label that would run
// past the column, under the picture, is condensed to its design width instead.
void keepInColumn(QLabel* label, int designWidth) {
    QFont font = label->font();
    // The first stretch tried is the design width as a percentage of the natural width, capped at
    // 100. A label drawn 80 wide that measures 100 starts at 80, and each round lowers the stretch
    // by one and measures again until the label ends at or before columnRight. 50 is the last
    // stretch tried, and a label that already fits keeps its font. max(1, ...) keeps a zero width
    // from dividing by zero.
    int stretch = std::min(100, 100 * designWidth / std::max(1, label->width()));
    while (label->x() + label->width() > windowProperties().columnRight && stretch >= 50) {
        font.setStretch(stretch--);
        label->setFont(font);
        label->adjustSize();
    }
}

// Plain text, so a '<' in a table string is never read as markup. The font is set before
// adjustSize so that the label is measured in its own size. The label is moved before
// keepInColumn, which reads its x. Its table width serves only as the design width.
QLabel* makeLabel(QWidget* parent, const Control& control) {
    auto* label = new QLabel(fromUtf8(control.text), parent);
    label->setTextFormat(Qt::PlainText);
    setFontPixels(label, control.fontPixels);
    label->move(control.rect.left, control.rect.top);
    label->adjustSize();
    keepInColumn(label, control.rect.width);
    return label;
}

template <typename Component>
Component* makePlaced(QWidget* parent, const Control& control) {
    auto* component = new Component(parent);
    place(component, control);
    return component;
}

template <typename Component>
Component* makeWithText(QWidget* parent, const Control& control) {
    auto* component = new Component(fromUtf8(control.text), parent);
    place(component, control);
    return component;
}

}  // namespace

// The two dialog kinds make no widget. They fill the dialog members, parented to the window, and
// return null, which leaves a null slot in components_.
QWidget* TForm1::createComponent(const Control& control, QWidget* area) {
    switch (control.kind) {
        case ControlKind::Button:
            return makeWithText<Button>(area, control);
        case ControlKind::NumberField:
            return makeWithText<NumberField>(area, control);
        case ControlKind::Label:
            return makeLabel(area, control);
        case ControlKind::Picture:
            return makePlaced<PictureView>(area, control);
        case ControlKind::Swatch:
            return makePlaced<Swatch>(area, control);
        case ControlKind::OpenDialog:
            OpenDialog1 = std::make_unique<QtFileDialog>(QtFileDialog::Purpose::Open, this);
            return nullptr;
        case ControlKind::SaveDialog:
            SaveDialog1 = std::make_unique<QtFileDialog>(QtFileDialog::Purpose::Save, this);
            return nullptr;
    }
    // Reached only for a kind outside the enum's listed values.
    return nullptr;
}

void TForm1::createComponents() {
    const WindowProperties& window = windowProperties();
    setWindowTitle(fromUtf8(window.caption));
    setFont(windowFont(window.fontPixels));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(window.clientWidth, window.clientHeight);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    // The client area may grow to fill the viewport, while the minimum size that fitComponents
    // sets keeps it as large as its components reach.
    scrollArea_->setWidgetResizable(true);
    // Made without a parent; setWidget moves it into the scroll area.
    clientArea_ = new ClientArea;
    clientArea_->setBackgroundRole(QPalette::Button);
    scrollArea_->setWidget(clientArea_);
    // The scroll area fills the client area; the components themselves are never moved.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scrollArea_);

    // The installation sits behind a static guard, so a second window does not install the factory
    // again.
    installAccessibleImageRoles();
    for (const Control& control : controlTable()) {
        QWidget* made = createComponent(control, clientArea_);
        // Every id gets a slot, null for the dialogs, so component<>() asked for a dialog id
        // throws rather than returning nothing.
        components_[indexOf(control.id)] = made;
        if (made == nullptr) continue;
        if (!control.shown) made->hide();
        if (control.accessibleName != nullptr) {
            made->setAccessibleName(fromUtf8(control.accessibleName));
        }
    }

    // Consecutive ids are paired: a chain A, B, C sets A before B, then B before C.
    const std::vector<ControlId> chain = tabOrder();
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(component<QWidget>(chain[i - 1]), component<QWidget>(chain[i]));
    }
    // raise() puts the onTop component above the siblings it overlaps.
    component<QWidget>(window.onTop)->raise();
    // A final refit once every component is placed and the hidden ones are hidden.
    clientArea_->fitComponents();
}

// The numbered members, for the tests and the benchmarks.
void TForm1::nameComponents() {
    using enum ControlId;
    // With the enumerators brought into this scope, a bare Image1 names the ControlId and
    // this->Image1 names the member.
    this->Image1 = component<PictureView>(Image1);
    this->Image2 = component<PictureView>(Image2);
    this->Image3 = component<PictureView>(Image3);
    this->Shape1 = component<Swatch>(Shape1);
    this->Shape2 = component<Swatch>(Shape2);
    // Each pair ties a member pointer to its id; a component of the wrong kind throws from
    // component<>().
    const std::pair<Button * TForm1::*, ControlId> buttons[] = {
        {&TForm1::Button1, Button1}, {&TForm1::Button2, Button2}, {&TForm1::Button3, Button3},
        {&TForm1::Button4, Button4}, {&TForm1::Button5, Button5}, {&TForm1::Button6, Button6},
        {&TForm1::Button7, Button7}, {&TForm1::Button8, Button8}, {&TForm1::Button9, Button9},
    };
    for (const auto& [member, id] : buttons) this->*member = component<Button>(id);
    const std::pair<NumberField * TForm1::*, ControlId> fields[] = {
        {&TForm1::Edit1, Edit1}, {&TForm1::Edit2, Edit2}, {&TForm1::Edit3, Edit3},
        {&TForm1::Edit4, Edit4}, {&TForm1::Edit5, Edit5}, {&TForm1::Edit6, Edit6},
        {&TForm1::Edit7, Edit7},
    };
    for (const auto& [member, id] : fields) this->*member = component<NumberField>(id);
    const std::pair<QLabel * TForm1::*, ControlId> labels[] = {
        {&TForm1::Label1, Label1},   {&TForm1::Label2, Label2},   {&TForm1::Label3, Label3},
        {&TForm1::Label4, Label4},   {&TForm1::Label5, Label5},   {&TForm1::Label6, Label6},
        {&TForm1::Label7, Label7},   {&TForm1::Label8, Label8},   {&TForm1::Label9, Label9},
        {&TForm1::Label10, Label10}, {&TForm1::Label11, Label11}, {&TForm1::Label12, Label12},
    };
    for (const auto& [member, id] : labels) this->*member = component<QLabel>(id);
}
