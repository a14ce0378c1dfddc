/*
 * Checks that a screen reader can reach the window's fields, colour swatches and picture through
 * the Qt accessibility tree, and that each has a name and role. reachableFrom collects the visible
 * part of that tree under the window's interface. One test compares listed widgets with their
 * expected names and roles; the other requires a non-empty name on every reachable editable text,
 * graphic or button.
 */
#include <QAccessible>
#include <QHash>

#include "window_fixture.h"

namespace recolor::testing {
namespace {

using AccessibleNames = WindowTest;

// Every visible element a screen reader can reach from the window, by the object behind it.
QHash<QObject*, QAccessibleInterface*> reachableFrom(QAccessibleInterface* root) {
    QHash<QObject*, QAccessibleInterface*> found;
    // A stack walk: takeLast pops the newest element, so the tree is visited depth first.
    QList<QAccessibleInterface*> pending{root};
    while (!pending.isEmpty()) {
        QAccessibleInterface* element = pending.takeLast();
        // An invisible element's children are never pushed, so its whole subtree is left out.
        if (element->state().invisible) continue;
        // QHash::insert replaces an earlier entry, so of two interfaces for the same object the
        // one visited last is kept.
        found.insert(element->object(), element);
        for (int i = 0; i < element->childCount(); ++i) pending.append(element->child(i));
    }
    return found;
}

TEST_F(AccessibleNames, EveryFieldSwatchAndThePictureSaysWhatItIsFor) {
    const auto reachable = reachableFrom(QAccessible::queryAccessibleInterface(form.get()));
    const struct {
        QWidget* component;
        const char* name;
        QAccessible::Role role;
    } expected[] = {
        {form->Edit1, "乗算する色の赤 (R)", QAccessible::EditableText},
        {form->Edit2, "乗算する色の緑 (G)", QAccessible::EditableText},
        {form->Edit3, "乗算する色の青 (B)", QAccessible::EditableText},
        {form->Edit5, "かぶせる色の赤 (R)", QAccessible::EditableText},
        {form->Edit6, "かぶせる色の緑 (G)", QAccessible::EditableText},
        {form->Edit7, "かぶせる色の青 (B)", QAccessible::EditableText},
        {form->Edit4, "かぶせる色の透明度 (%)", QAccessible::EditableText},
        {form->Shape1, "乗算する色の見本", QAccessible::Graphic},
        {form->Shape2, "かぶせる色の見本", QAccessible::Graphic},
        {form->Image1, "変換する画像", QAccessible::Graphic},
    };
    for (const auto& c : expected) {
        // value gives null for a widget the walk never reached, so the assertion must come before
        // any use of the element.
        QAccessibleInterface* element = reachable.value(c.component);
        ASSERT_NE(element, nullptr) << c.name << " is not in the accessible tree";
        EXPECT_EQ(element->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(element->role(), c.role) << c.name;
    }
    // The field still reads out what it holds, apart from its name.
    EXPECT_EQ(reachable.value(form->Edit1)->text(QAccessible::Value), QStringLiteral("255"));
}

TEST_F(AccessibleNames, NothingVisibleThatTakesInputOrShowsAnImageIsUnnamed) {
    for (QAccessibleInterface* element :
         reachableFrom(QAccessible::queryAccessibleInterface(form.get()))) {
        const QAccessible::Role role = element->role();
        if (role == QAccessible::EditableText || role == QAccessible::Graphic ||
            role == QAccessible::Button) {
            // The role is printed as its enum number, next to the object name, to identify the
            // element.
            EXPECT_FALSE(element->text(QAccessible::Name).isEmpty())
                << element->object()->objectName().toStdString() << " of role " << role;
        }
    }
}

}  // namespace
}  // namespace recolor::testing
