#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace recolor::win::driver {

// Checks that go on after a failure, and the count of those that failed.
class Checks {
  public:
    void expect(bool holds, const std::string& what);
    int failures() const { return failures_; }

  private:
    int failures_ = 0;
};

// Polls `ready` until it holds or `limit` has passed; whether it held.
bool waitFor(const std::function<bool()>& ready,
             std::chrono::milliseconds limit = std::chrono::seconds(30));

// The program under test, ended by the driver if it is still running when the driver ends.
class Program {
  public:
    explicit Program(const std::wstring& path);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool started() const { return process_.hProcess != nullptr; }
    DWORD processId() const { return process_.dwProcessId; }
    DWORD threadId() const { return process_.dwThreadId; }
    // Its exit code once it has ended within `limit`; STILL_ACTIVE when it has not.
    DWORD exitCode(std::chrono::milliseconds limit);

  private:
    PROCESS_INFORMATION process_{};
};

// The program's visible top-level window of `windowClass`, or null.
HWND findWindowOf(DWORD processId, const wchar_t* windowClass);
// A visible dialog (#32770) that `owner` owns: a file dialog or a message box.
HWND findOwnedDialog(HWND owner);

// The name a file dialog's name field offers.
std::wstring offeredFileName(HWND dialog);
// Types `path` into a file dialog's name field and confirms it.
void answerFileDialog(HWND dialog, const std::wstring& path);

std::wstring windowText(HWND window);
// Where a child sits in its parent's client area.
RECT placeInParent(HWND child);

// Clicks a button and waits until its handler is done. Not for a click that opens a dialog:
// that one is posted, with clickLater.
bool clickNow(HWND button);
void clickLater(HWND button);
// Returns once the window's thread has handled everything before it (or a modal loop took
// over).
bool settle(HWND window);

// The colour on the screen at a point of a window's client area.
COLORREF screenColour(HWND window, int x, int y);
// Writes what the screen shows of `window` as a 32-bit BMP file.
bool saveScreenshot(HWND window, const std::wstring& path);

// Writes 32-bit pixels (0x00RRGGBB), bottom row first, as a BMP file.
bool writeBmp(const std::wstring& path, int width, int height, const std::uint32_t* rows);

std::vector<std::uint8_t> fileBytes(const std::wstring& path);
std::string utf8(const std::wstring& text);

}  // namespace recolor::win::driver
