// The client area scrolls when a shown control reaches beyond it: the bars cover the extent of
// the controls, and scrolling moves the controls themselves.
#include <algorithm>

#include "win/main_window.h"

namespace recolor::win {
namespace {

constexpr int kLinePixels = 16;

SCROLLINFO scrollInfo(HWND window, int bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window, bar, &info);
    return info;
}

int furthestPosition(const SCROLLINFO& info) {
    return std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
}

void setRange(HWND window, int bar, int extent, int page) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = std::max(0, extent - 1);
    info.nPage = static_cast<UINT>(std::max(0, page));
    SetScrollInfo(window, bar, &info, TRUE);
}

}  // namespace

// The bottom-right corner of the shown controls, measured as if nothing were scrolled.
SIZE MainWindow::controlExtent() const {
    SIZE extent{0, 0};
    for (HWND child : controls_) {
        if (child == nullptr || (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;
        RECT area;
        GetWindowRect(child, &area);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&area), 2);
        extent.cx = std::max<LONG>(extent.cx, area.right + scroll_.x);
        extent.cy = std::max<LONG>(extent.cy, area.bottom + scroll_.y);
    }
    return extent;
}

void MainWindow::updateScrollBars() {
    if (updatingScrollBars_ || window_ == nullptr) return;
    updatingScrollBars_ = true;
    const SIZE extent = controlExtent();
    // A bar that comes or goes narrows or widens the client area, and so the other bar's page:
    // set again until the client area stays as it is (at most both bars come).
    for (int pass = 0; pass < 3; ++pass) {
        RECT before;
        GetClientRect(window_, &before);
        setRange(window_, SB_HORZ, extent.cx, before.right);
        setRange(window_, SB_VERT, extent.cy, before.bottom);
        RECT after;
        GetClientRect(window_, &after);
        if (after.right == before.right && after.bottom == before.bottom) break;
    }
    updatingScrollBars_ = false;
    scrollTo(scroll_.x, scroll_.y);
}

void MainWindow::onScroll(int bar, WORD request) {
    const SCROLLINFO info = scrollInfo(window_, bar);
    int position = info.nPos;
    switch (request) {
        case SB_LINEUP:
            position -= scaled(kLinePixels);
            break;
        case SB_LINEDOWN:
            position += scaled(kLinePixels);
            break;
        case SB_PAGEUP:
            position -= static_cast<int>(info.nPage);
            break;
        case SB_PAGEDOWN:
            position += static_cast<int>(info.nPage);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            position = info.nTrackPos;
            break;
        case SB_TOP:
            position = 0;
            break;
        case SB_BOTTOM:
            position = info.nMax;
            break;
        default:
            return;
    }
    if (bar == SB_HORZ) {
        scrollTo(position, scroll_.y);
    } else {
        scrollTo(scroll_.x, position);
    }
}

void MainWindow::scrollTo(int x, int y) {
    x = std::clamp(x, 0, furthestPosition(scrollInfo(window_, SB_HORZ)));
    y = std::clamp(y, 0, furthestPosition(scrollInfo(window_, SB_VERT)));
    if (x != scroll_.x || y != scroll_.y) {
        ScrollWindowEx(window_, scroll_.x - x, scroll_.y - y, nullptr, nullptr, nullptr, nullptr,
                       SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
        scroll_ = {x, y};
    }
    SetScrollPos(window_, SB_HORZ, x, TRUE);
    SetScrollPos(window_, SB_VERT, y, TRUE);
}

}  // namespace recolor::win
