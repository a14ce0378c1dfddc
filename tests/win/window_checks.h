#pragma once

#include <windows.h>

#include <string>

#include "tests/win/driver_support.h"

namespace recolor::win::driver {

// What the window must look like at start, measured from outside: every control at its
// place for the window's DPI, its text, style and name, and the Tab chain.
void checkLayout(HWND window, Checks& checks);

// What the program file carries: manifest, icon, version, sample photograph; and that the
// system took the manifest's DPI awareness for `window`.
void checkResources(const std::wstring& programPath, HWND window, Checks& checks);

// The loaded 24-bit BMP file `path` as the display shows it: its corners at the display's
// top-left, one file pixel per screen pixel, and the window's background beside it.
void checkDisplayShows(HWND window, const std::wstring& path, Checks& checks);

// The keys as a user presses them: Tab walks the chain and selects a field's text, Enter and
// the space bar click a focused button, Enter and Escape in a field click nothing.
void checkKeyboard(HWND window, DWORD thread, Checks& checks);

// A loaded picture wider than the client area: the display takes its size and the client
// area scrolls to its end and back. `folder` is where the picture is written.
void checkScrolling(HWND window, const std::wstring& folder, Checks& checks);

}  // namespace recolor::win::driver
