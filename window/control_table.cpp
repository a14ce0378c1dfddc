/*
 * Holds the window's whole design as compile-time data: one array of every control, built through
 * small helpers that fill in each kind's fixed fields, and the window's own properties. An index
 * built from that array lets control() find any id directly, and a static assertion proves that
 * every id is there. tabOrder() sorts the controls that have a tab index, so the Tab chain follows
 * those indices and not the array's order.
 */
#include "window/control_table.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace recolor {
namespace {

constexpr int kWindowFont = 11;
constexpr int kFieldFont = 16;
constexpr int kFieldHeight = 27;
constexpr int kHeadingFont = 16;

using enum ControlId;
using enum ControlKind;

// Pictures carry no text and take no place in the Tab chain.
constexpr Control picture(ControlId id, ControlRect rect, const char* name, bool shown) {
    return {id, Picture, "", rect, kWindowFont, name, -1, shown};
}
// A label's rectangle is as high as one line of its font: 19 pixels at 16, 13 at 11.
constexpr int lineHeight(int fontPixels) { return fontPixels == kHeadingFont ? 19 : 13; }
// A label is always shown and never tabbed to; its width is the design width it may be condensed
// to.
constexpr Control label(ControlId id, const char* text, int left, int top, int width,
                        int fontPixels) {
    return {id,         Label,   text, {left, top, width, lineHeight(fontPixels)},
            fontPixels, nullptr, -1,   true};
}
constexpr Control swatch(ControlId id, int left, int top, const char* name) {
    return {id, Swatch, "", {left, top, 90, 31}, kWindowFont, name, -1, true};
}
constexpr Control button(ControlId id, const char* caption, ControlRect rect, int tabIndex,
                         int fontPixels = kWindowFont) {
    return {id, Button, caption, rect, fontPixels, nullptr, tabIndex, true};
}
// Fields share one height and font and take a name for screen readers, since their text is only a
// number.
constexpr Control field(ControlId id, const char* text, int left, int top, int width, int tabIndex,
                        const char* name) {
    return {id,         NumberField, text,     {left, top, width, kFieldHeight},
            kFieldFont, name,        tabIndex, true};
}
// A dialog has no rectangle, font or tab place and stays hidden.
constexpr Control dialog(ControlId id, ControlKind kind) {
    return {id, kind, "", {}, 0, nullptr, -1, false};
}

// The order here is the order of making, so later entries stack above earlier ones; the tab
// indices run from 0 to 15 with no gaps or repeats.
constexpr std::array<Control, kControlCount> kControls{{
    picture(Image1, {192, 24, 1169, 908}, "変換する画像", true),
    label(Label1, "R", 38, 61, 10, kHeadingFont),
    label(Label4, "%", 131, 305, 16, kHeadingFont),
    label(Label5, "かける色の透明度", 38, 280, 115, kHeadingFont),
    picture(Image2, {1119, 111, 105, 105}, nullptr, false),
    label(Label2, "G", 91, 61, 11, kHeadingFont),
    label(Label3, "B", 150, 61, 9, kHeadingFont),
    swatch(Shape1, 54, 24, "乗算する色の見本"),
    picture(Image3, {1119, 252, 105, 105}, nullptr, false),
    label(Label6, "BMPファイルのみです。", 68, 469, 103, kWindowFont),
    label(Label7, "BMPファイルのみです。", 79, 812, 103, kWindowFont),
    label(Label8, "乗算部分のフィルター", 37, 119, 134, kHeadingFont),
    label(Label9, "R", 38, 222, 10, kHeadingFont),
    label(Label10, "G", 91, 222, 11, kHeadingFont),
    label(Label11, "B", 150, 222, 9, kHeadingFont),
    swatch(Shape2, 54, 185, "かぶせる色の見本"),
    label(Label12, "乗算部分のフィルター", 37, 338, 134, kHeadingFont),
    button(Button2, "画像ファイルの読み込み", {16, 488, 157, 33}, 0, 12),
    field(Edit1, "255", 16, 86, 49, 1, "乗算する色の赤 (R)"),
    button(Button4, "close", {16, 893, 157, 33}, 2, 13),
    button(Button1, "変換後の画像を名前を付けて保存", {8, 831, 178, 34}, 3),
    field(Edit4, "50", 73, 305, 52, 4, "かぶせる色の透明度 (%)"),
    field(Edit2, "0", 71, 86, 49, 5, "乗算する色の緑 (G)"),
    field(Edit3, "0", 126, 86, 49, 6, "乗算する色の青 (B)"),
    button(Button5, "元の画像に戻す", {16, 736, 157, 33}, 7),
    button(Button6, "かぶせる色と透明度を決める", {16, 381, 159, 33}, 8),
    button(Button3, "乗算色変換 (1)", {16, 552, 157, 33}, 9),
    field(Edit5, "0", 16, 247, 49, 10, "かぶせる色の赤 (R)"),
    field(Edit6, "255", 71, 247, 49, 11, "かぶせる色の緑 (G)"),
    field(Edit7, "255", 126, 247, 49, 12, "かぶせる色の青 (B)"),
    button(Button7, "加算色変換 (2)", {16, 591, 157, 34}, 13),
    button(Button8, "乗算・加算色変換 (1) to (2)", {16, 631, 157, 34}, 14),
    button(Button9, "加算・乗算色変換 (2) to (1)", {16, 671, 157, 34}, 15),
    dialog(OpenDialog1, OpenDialog),
    dialog(SaveDialog1, SaveDialog),
}};

// The column's right edge is 186: Button1, at left 8 with width 178, ends exactly on it.
constexpr WindowProperties kWindow{
    "乗算＆加算色変換ソフト　BMP画像用　サンプル写真: Trevor \"Freespace\" (CC BY 4.0)",
    1372,
    939,
    "Tahoma",
    kWindowFont,
    186,
    Button2,
    Image1,
};

// Every id once, so that control() finds each by its index.
constexpr std::array<const Control*, kControlCount> byId() {
    // With a repeated id, one slot is overwritten and another stays null, so the assertion below
    // fails.
    std::array<const Control*, kControlCount> found{};
    for (const Control& c : kControls) found[indexOf(c.id)] = &c;
    return found;
}
constexpr std::array<const Control*, kControlCount> kById = byId();
static_assert(std::ranges::none_of(kById, [](const Control* c) { return c == nullptr; }));

}  // namespace

std::span<const Control> controlTable() { return kControls; }

const Control& control(ControlId id) {
    // Only a value cast from outside the enumeration gets here, since every listed id has an
    // entry.
    if (indexOf(id) >= kControlCount) throw std::out_of_range("no such control");
    return *kById[indexOf(id)];
}

std::vector<ControlId> tabOrder() {
    std::vector<const Control*> chain;
    for (const Control& c : kControls) {
        if (c.tabIndex >= 0) chain.push_back(&c);
    }
    // Ties would come out in no fixed order, so each tab index must stay unique.
    std::ranges::sort(chain, {}, &Control::tabIndex);
    std::vector<ControlId> ids;
    ids.reserve(chain.size());
    for (const Control* c : chain) ids.push_back(c->id);
    return ids;
}

const WindowProperties& windowProperties() { return kWindow; }

}  // namespace recolor
