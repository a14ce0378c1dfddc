/*
 * Keeps the client area's minimum size at the bottom-right corner its visible child widgets reach,
 * so the scroll area around it shows scroll bars once a child reaches past the window. Each child
 * widget added gets this object as its event filter; a move, resize, show or hide of a child, or a
 * child added or removed, recomputes the extent.
 */
#include "app/client_area.h"

#include <QChildEvent>

namespace recolor {

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {}

QSize ClientArea::componentExtent() const {
    QSize extent(0, 0);
    for (const QObject* child : children()) {
        const auto* component = qobject_cast<const QWidget*>(child);
        // isVisibleTo(this) still counts a child that is hidden only because the area itself is
        // not shown yet, so the extent is right before the window first appears.
        if (!component || !component->isVisibleTo(this)) continue;
        const QRect area = component->geometry();
        extent = extent.expandedTo(QSize(area.x() + area.width(), area.y() + area.height()));
    }
    return extent;
}

void ClientArea::childEvent(QChildEvent* event) {
    if (event->added() && event->child()->isWidgetType()) {
        // Only widgets are watched; other child objects can neither move nor change size.
        event->child()->installEventFilter(this);
    }
    QWidget::childEvent(event);
    fitComponents();
}

bool ClientArea::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            fitComponents();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void ClientArea::fitComponents() {
    // A control as wide as Qt allows still ends within the largest size a widget may ask for.
    const QSize extent = componentExtent().boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    if (minimumSize() != extent) setMinimumSize(extent);
}

}  // namespace recolor
