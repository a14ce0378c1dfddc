#pragma once

#include <windows.h>

#include <cstdint>

#include "formats/picture_file.h"
#include "picture/colour_value.h"
#include "window/screen_pieces.h"

namespace recolor::win {

// The two child windows the system has no control for. Each is a window of its own class,
// made with its C++ object as the creation parameter, and paints from that object.

// A rectangle with a one-pixel black outline (one pixel of the layout, so thicker at a higher
// DPI), filled with its colour.
class SwatchView {
  public:
    static void registerClass(HINSTANCE instance);
    void attach(HWND window) { window_ = window; }
    ColourValue colour() const { return colour_; }
    void setColour(ColourValue colour);
    void setOutline(int pixels) { outline_ = pixels; }

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc) const;

    HWND window_ = nullptr;
    ColourValue colour_ = 0xFFFFFF;  // white until the first settings read
    int outline_ = 1;
};

// The picture display: the picture at its natural size, one picture pixel per device pixel,
// at the top-left corner; the rest of the control shows the window's background.
class PictureView {
  public:
    static void registerClass(HINSTANCE instance);
    void attach(HWND window) { window_ = window; }
    const PictureFile& file() const { return file_; }
    // Takes a copy of the picture (sharing its pixels until one of them is written).
    void setPicture(PictureFile file);

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc, const RECT& exposed);

    HWND window_ = nullptr;
    PictureFile file_;
    // Only the exposed part is converted for the screen.
    ScreenPieces pieces_;
};

}  // namespace recolor::win
