#include "win/child_views.h"

#include <algorithm>
#include <new>

#include "picture/row_converter.h"
#include "win/control_ids.h"

namespace recolor::win {
namespace {

// The most pixels converted for the screen in one piece: a full-HD view in one piece, and a
// bound on the buffer however large the exposed area.
constexpr std::int64_t kPiecePixels = std::int64_t{1} << 21;
constexpr std::int32_t kPieceColumns = 4096;

// The object a child window was made for, kept in its user data from its first message on.
template <typename View>
View* viewOf(HWND window, UINT message, LPARAM lParam) {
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
    const RECT covered{0, 0, picture.width(), picture.height()};
    RECT shown;
    const bool anything = IntersectRect(&shown, &exposed, &covered) != 0;
    // The background first, around the picture only, so that nothing flickers.
    const int saved = SaveDC(dc);
    if (anything) ExcludeClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
    FillRect(dc, &exposed, GetSysColorBrush(COLOR_BTNFACE));
    RestoreDC(dc, saved);
    if (!anything) return;

    const RowConverter converter(picture);
    const std::int32_t columns = std::min<std::int32_t>(shown.right - shown.left, kPieceColumns);
    const std::int32_t rows =
        static_cast<std::int32_t>(std::max<std::int64_t>(1, kPiecePixels / columns));
    for (std::int32_t top = shown.top; top < shown.bottom; top += rows) {
        const std::int32_t height = std::min(rows, static_cast<std::int32_t>(shown.bottom) - top);
        for (std::int32_t left = shown.left; left < shown.right; left += columns) {
            const std::int32_t width =
                std::min(columns, static_cast<std::int32_t>(shown.right) - left);
            std::uint32_t* out = screenBuffer(std::int64_t{width} * height);
            if (out == nullptr) return;  // no memory for it: show nothing more
            for (std::int32_t y = 0; y < height; ++y) {
                std::uint32_t* line = out + static_cast<std::size_t>(y) * width;
                const std::uint8_t* row = picture.displayRow(top + y);
                if (row == nullptr) {
                    std::fill_n(line, width, 0xFF000000u);
                    continue;
                }
                converter.convert(row, left, width, line);
            }
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = -height;  // top-down, as the buffer is filled
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(width), static_cast<DWORD>(height),
                              0, 0, 0, static_cast<UINT>(height), out, &info, DIB_RGB_COLORS);
        }
    }
}

std::uint32_t* PictureView::screenBuffer(std::int64_t pixels) {
    if (bufferPixels_ < pixels) {
        buffer_.reset();  // the old one goes before the new one comes
        bufferPixels_ = 0;
        try {
            buffer_ =
                std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(pixels));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        bufferPixels_ = pixels;
    }
    return buffer_.get();
}

}  // namespace recolor::win
