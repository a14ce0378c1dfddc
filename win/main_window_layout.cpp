// The window's fixed layout, as the control table gives it, at the DPI of the window's
// monitor: every control at its own place, scaled from the table's 96-DPI pixels.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "win/control_ids.h"
#include "win/main_window.h"
#include "win/wide_text.h"

namespace recolor::win {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS;
// The narrowest a label is condensed to, as a share of its font's own width in percent.
constexpr int kNarrowestStretch = 50;

// The dialog keys make a button that takes the focus the default one, drawn with a heavier
// frame; none of ours ever is, so the style it is given keeps the plain push button's type.
LRESULT CALLBACK neverDefault(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
    if (message == BM_SETSTYLE) wParam = (wParam & ~WPARAM{BS_TYPEMASK}) | BS_PUSHBUTTON;
    return DefSubclassProc(button, message, wParam, lParam);
}

SIZE textExtent(HDC dc, HFONT font, const std::wstring& text) {
    const HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    return size;
}

}  // namespace

int MainWindow::scaled(int layoutPixels) const {
    return MulDiv(layoutPixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// Tahoma at a height of `layoutPixels` at 96 DPI; a width other than 0 condenses it.
HFONT MainWindow::font(int layoutPixels, int averageWidth) {
    Font& made = fonts_[{layoutPixels, averageWidth}];
    if (!made) {
        made.reset(CreateFontW(-scaled(layoutPixels), averageWidth, 0, 0, FW_NORMAL, FALSE, FALSE,
                               FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               widen(windowProperties().fontFamily).c_str()));
    }
    return made.get();
}

SIZE MainWindow::clientSizeFor(UINT dpi) const {
    const WindowProperties& properties = windowProperties();
    RECT frame{0, 0, scaled(properties.clientWidth), scaled(properties.clientHeight)};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, 0, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The Tab chain is the order of the children, so the controls of the chain are made first, in
// its order, and the rest after them; the display then goes above them all.
void MainWindow::createControls() {
    const std::vector<ControlId> chain = tabOrder();
    for (const ControlId id : chain) controls_[indexOf(id)] = createControl(recolor::control(id));
    for (const Control& c : controlTable()) {
        if (controls_[indexOf(c.id)] == nullptr) controls_[indexOf(c.id)] = createControl(c);
    }
    SetWindowPos(control(windowProperties().onTop), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND MainWindow::createControl(const Control& c) {
    const auto make = [this, &c](DWORD extendedStyle, const wchar_t* windowClass,
                                 const std::wstring& text, DWORD style, void* view) {
        const DWORD shown = c.shown ? WS_VISIBLE : 0;
        // The id is a child's HMENU.
        const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(c.id)));
        return CreateWindowExW(extendedStyle, windowClass, text.c_str(), kChild | shown | style, 0,
                               0, 0, 0, window_, id, instance_, view);
    };
    const std::wstring text = widen(c.text);
    // What a screen reader announces for a control whose text does not say it: the window text
    // of a view, which paints none, and for a field a hidden label just before it.
    const std::wstring name = c.accessibleName != nullptr ? widen(c.accessibleName) : text;
    switch (c.kind) {
        case ControlKind::Button: {
            HWND button = make(0, L"BUTTON", text, WS_TABSTOP | BS_PUSHBUTTON, nullptr);
            SetWindowSubclass(button, neverDefault, 0, 0);
            return button;
        }
        case ControlKind::NumberField: {
            CreateWindowExW(0, L"STATIC", name.c_str(), kChild | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                            window_, nullptr, instance_, nullptr);
            HWND field = make(WS_EX_CLIENTEDGE, L"EDIT", text,
                              WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL, nullptr);
            accessibleNames_.annotate(field, name, false);
            return field;
        }
        case ControlKind::Label:
            return make(0, L"STATIC", text, SS_LEFT | SS_NOPREFIX, nullptr);
        case ControlKind::Picture: {
            // Only the display shows a picture; the hidden slots are empty windows.
            HWND picture = make(0, kPictureViewClass, name, 0,
                                c.id == ControlId::Image1 ? &display_ : nullptr);
            if (c.accessibleName != nullptr) accessibleNames_.annotate(picture, name, true);
            return picture;
        }
        case ControlKind::Swatch: {
            HWND swatch =
                make(0, kSwatchClass, name, 0, &swatches_[c.id == ControlId::Shape1 ? 0 : 1]);
            accessibleNames_.annotate(swatch, name, true);
            return swatch;
        }
        case ControlKind::OpenDialog:
        case ControlKind::SaveDialog:
            return nullptr;  // the system's dialogs, made when they are shown
    }
    return nullptr;
}

// Places every control for the current DPI, from the top of the client area.
void MainWindow::layOut() {
    scroll_ = {0, 0};
    SetScrollPos(window_, SB_HORZ, 0, FALSE);
    SetScrollPos(window_, SB_VERT, 0, FALSE);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font(windowProperties().fontPixels)),
                 FALSE);
    for (const Control& c : controlTable()) {
        if (control(c.id) == nullptr) continue;
        if (c.kind == ControlKind::Label) {
            placeLabel(c);
        } else {
            placeControl(c);
        }
    }
    for (SwatchView& swatch : swatches_) swatch.setOutline(std::max(1, scaled(1)));
    InvalidateRect(window_, nullptr, TRUE);
    updateScrollBars();
}

void MainWindow::placeControl(const Control& c) {
    HWND child = control(c.id);
    int width = scaled(c.rect.width), height = scaled(c.rect.height);
    if (c.id == ControlId::Image1 && displayFitted_) {
        // One picture pixel per device pixel, whatever the DPI.
        width = display_.file().picture.width();
        height = display_.file().picture.height();
    }
    SetWindowPos(child, nullptr, scaled(c.rect.left) - scroll_.x, scaled(c.rect.top) - scroll_.y,
                 width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font(c.fontPixels)), FALSE);
}

// A label takes the size of its text. The fonts at hand may draw Japanese wider than the
// layout was drawn for; a label that would run past the column, under the picture, is
// condensed towards its design width instead.
void MainWindow::placeLabel(const Control& c) {
    HWND label = control(c.id);
    const std::wstring text = widen(c.text);
    const int left = scaled(c.rect.left);
    const int columnRight = scaled(windowProperties().columnRight);
    HDC dc = GetDC(label);
    HFONT chosen = font(c.fontPixels);
    SIZE size = textExtent(dc, chosen, text);
    if (left + size.cx > columnRight) {
        TEXTMETRICW metrics{};
        const HGDIOBJ previous = SelectObject(dc, chosen);
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, previous);
        const int designWidth = scaled(c.rect.width);
        for (int stretch = std::min(100, 100 * designWidth / std::max<int>(1, size.cx));
             stretch >= kNarrowestStretch && left + size.cx > columnRight; --stretch) {
            chosen = font(c.fontPixels, std::max<int>(1, metrics.tmAveCharWidth * stretch / 100));
            size = textExtent(dc, chosen, text);
        }
    }
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, left - scroll_.x, scaled(c.rect.top) - scroll_.y, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
}

}  // namespace recolor::win
