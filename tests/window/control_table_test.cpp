/*
 * Checks the static control table and window properties without opening a window. The tests cover
 * that each control ID appears once and control() returns the table's own entry, and that the Tab
 * order is fixed with only buttons and number fields in it. They also check which controls carry
 * accessible names, and the window's caption, size, font and first focus, with every shown control
 * except the display left of the column edge.
 */
#include "window/control_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace recolor {
namespace {

using enum ControlId;

TEST(ControlTable, EveryComponentOnceAndFoundByItsId) {
    std::set<ControlId> seen;
    for (const Control& c : controlTable()) {
        // `insert(...).second` is false for an ID that was already seen, which flags a duplicate.
        EXPECT_TRUE(seen.insert(c.id).second) << static_cast<int>(c.id);
        // Comparing addresses shows that control() returns the entry in the table itself, not a
        // copy.
        EXPECT_EQ(&control(c.id), &c);
    }
    // With no duplicates, the count matching kControlCount means every ID is in the table.
    EXPECT_EQ(seen.size(), kControlCount);
}

TEST(ControlTable, TabWalksTheButtonsAndFieldsInTheirFixedOrder) {
    EXPECT_EQ(tabOrder(), (std::vector<ControlId>{Button2, Edit1, Button4, Button1, Edit4, Edit2,
                                                  Edit3, Button5, Button6, Button3, Edit5, Edit6,
                                                  Edit7, Button7, Button8, Button9}));
    for (const Control& c : controlTable()) {
        const bool takesFocus = c.kind == ControlKind::Button || c.kind == ControlKind::NumberField;
        EXPECT_EQ(c.tabIndex >= 0, takesFocus) << static_cast<int>(c.id);
    }
}

TEST(ControlTable, WhatHasNoTextOfItsOwnHasAName) {
    for (const Control& c : controlTable()) {
        // Only shown controls need a name, and only the kinds that show no text of their own.
        const bool needsName =
            c.shown && (c.kind == ControlKind::NumberField || c.kind == ControlKind::Swatch ||
                        c.kind == ControlKind::Picture);
        EXPECT_EQ(c.accessibleName != nullptr, needsName) << static_cast<int>(c.id);
    }
    EXPECT_EQ(std::string(control(Edit4).accessibleName), "かぶせる色の透明度 (%)");
}

TEST(ControlTable, TheWindowItself) {
    const WindowProperties& window = windowProperties();
    EXPECT_EQ(std::string(window.caption),
              "乗算＆加算色変換ソフト　BMP画像用　サンプル写真: Trevor \"Freespace\" (CC BY 4.0)");
    EXPECT_EQ(window.clientWidth, 1372);
    EXPECT_EQ(window.clientHeight, 939);
    EXPECT_EQ(std::string(window.fontFamily), "Tahoma");
    EXPECT_EQ(window.fontPixels, 11);
    EXPECT_EQ(window.firstFocus, Button2);
    // Every shown component but the display keeps to the column left of it.
    for (const Control& c : controlTable()) {
        // Hidden controls and the display are exempt from the column rule.
        if (!c.shown || c.id == Image1) continue;
        EXPECT_LE(c.rect.left + c.rect.width, window.columnRight) << static_cast<int>(c.id);
    }
}

}  // namespace
}  // namespace recolor
