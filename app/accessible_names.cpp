// What a screen reader announces for the controls whose look says it all to the eye: the
// number fields stand under a one-letter heading, and the swatches and the picture carry no
// text at all.
#include <QAccessible>
#include <QAccessibleWidget>

#include "app/main_window.h"

using namespace recolor;

namespace {

// The swatches and the picture are images to assistive technology, not empty fillers.
QAccessibleInterface* accessibleImage(const QString&, QObject* object) {
    if (qobject_cast<Swatch*>(object) || qobject_cast<PictureView*>(object)) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    }
    return nullptr;
}

}  // namespace

void TForm1::setAccessibleNames() {
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(accessibleImage), true);

    const struct {
        QWidget* component;
        const char* name;
    } names[] = {
        {Edit1, "乗算する色の赤 (R)"},     {Edit2, "乗算する色の緑 (G)"},
        {Edit3, "乗算する色の青 (B)"},     {Edit5, "かぶせる色の赤 (R)"},
        {Edit6, "かぶせる色の緑 (G)"},     {Edit7, "かぶせる色の青 (B)"},
        {Edit4, "かぶせる色の透明度 (%)"}, {Shape1, "乗算する色の見本"},
        {Shape2, "かぶせる色の見本"},      {Image1, "変換する画像"},
    };
    for (const auto& entry : names) {
        entry.component->setAccessibleName(QString::fromUtf8(entry.name));
    }
}
