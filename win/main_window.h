#pragma once

#include <windows.h>

#include <array>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "win/accessible_names.h"
#include "win/child_views.h"
#include "win/file_dialog.h"
#include "window/control_table.h"
#include "window/window_model.h"
#include "window/window_port.h"

namespace recolor::win {

// A font handle, deleted with the window.
struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// The one window of the program, drawn with Win32: it lays itself out from the control table
// at the DPI of its monitor and is the port through which the window's model shows what it
// does; every click goes to the model.
class MainWindow final : public WindowPort {
  public:
    static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | WS_CLIPCHILDREN;
    static void registerClass(HINSTANCE instance);

    // Makes the window and its controls, hidden, and the model over them; throws when the
    // sample photograph is not a picture.
    MainWindow(HINSTANCE instance, std::string_view programPath,
               std::span<const std::uint8_t> sampleFile);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Runs the model's start and shows the window.
    void show(int showCommand);
    // Enter on a focused button clicks it, which the dialog keys alone would not do: call it
    // before IsDialogMessageW; whether it took the message.
    bool takeButtonKey(const MSG& message);
    HWND handle() const { return window_; }

    // The port.
    std::optional<std::string> chooseFileToOpen() override;
    std::optional<std::string> chooseFileToSave() override;
    std::u16string fieldText(ControlId field) const override;
    void setFieldText(ControlId field, std::u16string_view text) override;
    void showColour(ControlId swatch, ColourValue colour) override;
    void showPicture(const PictureFile* picture) override;
    void fitDisplayToPicture() override;
    void setCaption(std::string_view caption) override;
    void showError(std::string_view caption, std::string_view text) override;
    void closeWindow() override;

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void onCommand(WPARAM wParam, LPARAM lParam);
    void onActivate(WPARAM wParam);
    void onDpiChanged(UINT dpi, const RECT& suggested);

    // Layout (main_window_layout.cpp).
    void createControls();
    HWND createControl(const Control& control);
    void layOut();
    void placeControl(const Control& control);
    void placeLabel(const Control& control);
    int scaled(int layoutPixels) const;
    HFONT font(int layoutPixels, int averageWidth = 0);
    SIZE clientSizeFor(UINT dpi) const;

    // Scrolling (main_window_scroll.cpp).
    SIZE controlExtent() const;
    void updateScrollBars();
    void onScroll(int bar, WORD request);
    void scrollTo(int x, int y);

    HWND control(ControlId id) const { return controls_[indexOf(id)]; }
    bool isButton(HWND child) const;

    HINSTANCE instance_;
    HWND window_ = nullptr;
    std::array<HWND, kControlCount> controls_{};
    SwatchView swatches_[2];
    PictureView display_;
    FileDialog openDialog_{FileDialog::Purpose::Open};
    FileDialog saveDialog_{FileDialog::Purpose::Save};
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    std::map<std::pair<int, int>, Font> fonts_;  // by pixel height and average width
    // Once a picture is loaded the display takes its size in device pixels, whatever the DPI.
    bool displayFitted_ = false;
    POINT scroll_{0, 0};
    bool updatingScrollBars_ = false;
    HWND lastFocus_ = nullptr;
    bool quitWhenDestroyed_ = true;
    AccessibleNames accessibleNames_;
    std::unique_ptr<WindowModel> model_;
};

}  // namespace recolor::win
