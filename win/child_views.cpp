/*
 * Implements the swatch and picture windows. Each class registers a window class whose procedure
 * finds its C++ object through viewOf, which stores the creation parameter in the window's user
 * data on WM_NCCREATE and reads it back on later messages. WM_PAINT and WM_PRINTCLIENT reach the
 * object's paint through paintMessage, and WM_ERASEBKGND is swallowed because each paint fills the
 * whole client area itself. setColour and setPicture store the new value and invalidate the window
 * once attach has given the object a handle.
 */
#include "win/child_views.h"

#include "win/control_ids.h"

namespace recolor::win {
namespace {

// The object a child window was made for, kept in its user data from its first message on.
template <typename View>
View* viewOf(HWND window, UINT message, LPARAM lParam) {
    // Before WM_NCCREATE, and for a window made without a creation parameter, the user data is 0,
    // so the procedures fall back to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* view = static_cast<View*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
        if (view != nullptr) view->attach(window);
        return view;
    }
    return reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void registerViewClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof viewClass;
    viewClass.lpfnWndProc = procedure;
    viewClass.hInstance = instance;
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    viewClass.lpszClassName = name;
    RegisterClassExW(&viewClass);
}

// Paints through `paint` for WM_PAINT, and into the given device context for WM_PRINTCLIENT,
// which a capture of the window asks for.
template <typename Paint>
bool paintMessage(HWND window, UINT message, WPARAM wParam, Paint paint) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        // WM_PAINT passes only the rectangle that needs painting, while WM_PRINTCLIENT, which has
        // no paint structure, passes the whole client area.
        paint(dc, ps.rcPaint);
        EndPaint(window, &ps);
        return true;
    }
    if (message == WM_PRINTCLIENT) {
        RECT client;
        GetClientRect(window, &client);
        paint(reinterpret_cast<HDC>(wParam), client);
        return true;
    }
    return false;
}

}  // namespace

void SwatchView::registerClass(HINSTANCE instance) {
    registerViewClass(instance, kSwatchClass, windowProc);
}

void SwatchView::setColour(ColourValue colour) {
    // An unchanged colour causes no repaint.
    if (colour == colour_) return;
    colour_ = colour;
    if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CALLBACK SwatchView::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const SwatchView* view = viewOf<SwatchView>(window, message, lParam);
    if (view != nullptr &&
        paintMessage(window, message, wParam, [view](HDC dc, const RECT&) { view->paint(dc); }))
        return 0;
    if (message == WM_ERASEBKGND) return 1;  // the paint covers every pixel
    return DefWindowProcW(window, message, wParam, lParam);
}

void SwatchView::paint(HDC dc) const {
    RECT area;
    GetClientRect(window_, &area);
    const Rgb fill = resolveColour(colour_);
    // The whole area is painted black, then shrunk by the outline on every side. A 20x20 swatch
    // with an outline of 2 keeps a 16x16 fill, and an outline of 10 or more leaves it all black.
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&area, -outline_, -outline_);
    if (IsRectEmpty(&area)) return;
    // A solid colour: SetDCBrushColor never dithers and needs no brush to free.
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DC_BRUSH));
    SetDCBrushColor(dc, RGB(fill.red, fill.green, fill.blue));
    PatBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, PATCOPY);
    SelectObject(dc, previous);
}

void PictureView::registerClass(HINSTANCE instance) {
    registerViewClass(instance, kPictureViewClass, windowProc);
}

void PictureView::setPicture(PictureFile file) {
    file_ = std::move(file);
    if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CALLBACK PictureView::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PictureView* view = viewOf<PictureView>(window, message, lParam);
    if (view != nullptr &&
        paintMessage(window, message, wParam,
                     [view](HDC dc, const RECT& exposed) { view->paint(dc, exposed); }))
        return 0;
    if (message == WM_ERASEBKGND) return 1;  // the paint fills what the picture leaves
    return DefWindowProcW(window, message, wParam, lParam);
}

void PictureView::paint(HDC dc, const RECT& exposed) {
    const Picture& picture = file_.picture;
    // The picture occupies the top-left width by height rectangle of the client area; only its
    // overlap with the exposed rectangle is converted and drawn.
    const RECT covered{0, 0, picture.width(), picture.height()};
    RECT shown;
    const bool anything = IntersectRect(&shown, &exposed, &covered) != 0;
    // The background first, around the picture only, so that nothing flickers.
    const int saved = SaveDC(dc);
    // Clipping out the picture's part keeps the fill on the background only, and RestoreDC removes
    // that clip again before the pixels are drawn.
    if (anything) ExcludeClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
    FillRect(dc, &exposed, GetSysColorBrush(COLOR_BTNFACE));
    RestoreDC(dc, saved);
    if (!anything) return;

    // Each piece the converter hands back is drawn at its own client position, its pixels read as
    // 32-bit rows starting from the top.
    pieces_.convert(
        picture, {shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top},
        [dc](const PixelArea& piece, const std::uint32_t* pixels) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = piece.width;
            info.bmiHeader.biHeight = -piece.height;  // top-down, as converted
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, piece.left, piece.top, static_cast<DWORD>(piece.width),
                              static_cast<DWORD>(piece.height), 0, 0, 0,
                              static_cast<UINT>(piece.height), pixels, &info, DIB_RGB_COLORS);
        });
}

}  // namespace recolor::win
