#include "win/main_window.h"

#include <stdexcept>
#include <vector>

#include "win/control_ids.h"
#include "win/wide_text.h"

namespace recolor::win {

void MainWindow::registerClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassExW(&windowClass);
    SwatchView::registerClass(instance);
    PictureView::registerClass(instance);
}

MainWindow::MainWindow(HINSTANCE instance, std::string_view programPath,
                       std::span<const std::uint8_t> sampleFile)
    : instance_(instance) {
    const WindowProperties& properties = windowProperties();
    // Made at the default place first: only then is its monitor, and so its DPI, known.
    CreateWindowExW(0, kMainWindowClass, widen(properties.caption).c_str(), kStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
    if (window_ == nullptr) throw std::runtime_error("the window could not be made");
    dpi_ = GetDpiForWindow(window_);
    const SIZE size = clientSizeFor(dpi_);
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    createControls();
    layOut();
    lastFocus_ = control(properties.firstFocus);
    try {
        model_ = std::make_unique<WindowModel>(*this, programPath, sampleFile);
    } catch (...) {
        // The window must not outlive this object, whose members its messages reach; and the
        // box that reports the failure must not meet the end of the message loop.
        quitWhenDestroyed_ = false;
        DestroyWindow(window_);
        throw;
    }
}

MainWindow::~MainWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

// The model starts first, so that the window shows the picture and the swatches' colours
// from its very first paint.
void MainWindow::show(int showCommand) {
    model_->start();
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY && self != nullptr) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        self = nullptr;
    }
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            onCommand(wParam, lParam);
            return 0;
        case WM_ACTIVATE:
            onActivate(wParam);
            return 0;
        case WM_SIZE:
            updateScrollBars();
            return 0;
        case WM_HSCROLL:
            onScroll(SB_HORZ, LOWORD(wParam));
            return 0;
        case WM_VSCROLL:
            onScroll(SB_VERT, LOWORD(wParam));
            return 0;
        case WM_MOUSEWHEEL:
            onScroll(SB_VERT, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN);
            return 0;
        case WM_DPICHANGED:
            onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_DESTROY:
            if (quitWhenDestroyed_) PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

bool MainWindow::isButton(HWND child) const {
    for (const Control& c : controlTable()) {
        if (c.kind == ControlKind::Button && control(c.id) == child) return true;
    }
    return false;
}

// Only a button's own click notification counts: Enter and Escape in a field reach the window
// as IDOK and IDCANCEL with no control behind them, and click nothing.
void MainWindow::onCommand(WPARAM wParam, LPARAM lParam) {
    const auto child = reinterpret_cast<HWND>(lParam);
    if (HIWORD(wParam) != BN_CLICKED || child == nullptr || !isButton(child)) return;
    const int id = LOWORD(wParam) - kFirstControlId;
    if (id < 0 || static_cast<std::size_t>(id) >= kControlCount) return;
    // runGuarded in the model keeps every exception out of the message loop.
    model_->click(static_cast<ControlId>(id));
}

bool MainWindow::takeButtonKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN) return false;
    if (!isButton(message.hwnd)) return false;
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(message.hwnd), BN_CLICKED),
                 reinterpret_cast<LPARAM>(message.hwnd));
    return true;
}

// The focus goes to Button2 when the window first becomes active, and back to wherever it was
// when the window becomes active again.
void MainWindow::onActivate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) lastFocus_ = focus;
        return;
    }
    if (lastFocus_ != nullptr) SetFocus(lastFocus_);
}

void MainWindow::onDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    // The old fonts go once every control has one of the new size.
    const auto oldFonts = std::move(fonts_);
    fonts_.clear();
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();
}

std::optional<std::string> MainWindow::chooseFileToOpen() {
    if (!openDialog_.execute(window_)) return std::nullopt;
    return narrow(openDialog_.fileName());
}

std::optional<std::string> MainWindow::chooseFileToSave() {
    if (!saveDialog_.execute(window_)) return std::nullopt;
    return narrow(saveDialog_.fileName());
}

std::u16string MainWindow::fieldText(ControlId field) const {
    HWND edit = control(field);
    const int length = GetWindowTextLengthW(edit);
    std::vector<wchar_t> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int copied = GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    return toFieldText({text.data(), static_cast<std::size_t>(copied > 0 ? copied : 0)});
}

void MainWindow::setFieldText(ControlId field, std::u16string_view text) {
    SetWindowTextW(control(field), fromFieldText(text).c_str());
}

void MainWindow::showColour(ControlId swatch, ColourValue colour) {
    swatches_[swatch == ControlId::Shape1 ? 0 : 1].setColour(colour);
}

void MainWindow::showPicture(const PictureFile* picture) {
    display_.setPicture(picture != nullptr ? *picture : PictureFile{});
}

// Height first, then width, as the display has always been sized.
void MainWindow::fitDisplayToPicture() {
    displayFitted_ = true;
    HWND display = control(ControlId::Image1);
    RECT now;
    GetWindowRect(display, &now);
    const Picture& picture = display_.file().picture;
    SetWindowPos(display, nullptr, 0, 0, now.right - now.left, picture.height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(display, nullptr, 0, 0, picture.width(), picture.height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    updateScrollBars();
}

// The system shows a caption as it is: "[*]" or "&" in a path mean nothing to it.
void MainWindow::setCaption(std::string_view caption) {
    SetWindowTextW(window_, widen(caption).c_str());
}

void MainWindow::showError(std::string_view caption, std::string_view text) {
    MessageBoxW(window_, widen(text).c_str(), widen(caption).c_str(), MB_ICONSTOP | MB_OK);
}

void MainWindow::closeWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

}  // namespace recolor::win
