// The swatches and the picture carry no text at all: to assistive technology they are images,
// not empty fillers, so that the names the control table gives them are announced.
#include "app/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "app/picture_view.h"
#include "app/swatch.h"

namespace recolor {
namespace {

QAccessibleInterface* accessibleImage(const QString&, QObject* object) {
    if (qobject_cast<Swatch*>(object) || qobject_cast<PictureView*>(object)) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    }
    return nullptr;
}

}  // namespace

void installAccessibleImageRoles() {
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(accessibleImage), true);
}

}  // namespace recolor
