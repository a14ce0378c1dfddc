/*
 * Helpers for a driver that runs the Windows program in its own process and works its windows from
 * outside. They start the program and read its exit code, find its top-level window and the
 * dialogs it owns, fill file dialogs, click buttons either synchronously or by posting, and wait
 * for its thread to settle. Checks counts failures without stopping the run. Screen reads and
 * screenshots capture what the screen shows of a window, saved as 32-bit BMP files.
 */
#include "tests/win/driver_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "win/wide_text.h"

namespace recolor::win::driver {

void Checks::expect(bool holds, const std::string& what) {
    // A failing check is printed and flushed at once, so the message is out even if the driver
    // later hangs or is ended.
    if (holds) return;
    ++failures_;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    std::fflush(stderr);
}

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // ready is tried first, so a condition that already holds returns at once. Otherwise it is
    // retried every 50 ms, and the wait may run up to one sleep past limit.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

Program::Program(const std::wstring& path) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write to its command line, so it gets a modifiable copy holding the
    // quoted path as the only argument.
    std::wstring commandLine = L"\"" + path + L"\"";
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process_)) {
        // A failed start leaves every field zero, so started() reports false and the destructor
        // does nothing.
        process_ = {};
    }
}

Program::~Program() {
    if (process_.hProcess == nullptr) return;
    // A zero wait only tests whether the program has ended; one still running is terminated with
    // exit code 99.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

DWORD Program::exitCode(std::chrono::milliseconds limit) {
    // STILL_ACTIVE is also returned when the wait fails or times out.
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) ==
        WAIT_OBJECT_0) {
        GetExitCodeProcess(process_.hProcess, &code);
    }
    return code;
}

namespace {

bool hasClass(HWND window, const wchar_t* name) {
    // Class names are cut at 63 characters plus the terminator.
    wchar_t found[64] = {};
    GetClassNameW(window, found, 64);
    return std::wstring_view(found) == name;
}

// The first visible top-level window of `windowClass` that `belongs` accepts.
HWND findTopLevel(const wchar_t* windowClass, const std::function<bool(HWND)>& belongs) {
    // Search carries both inputs and the result to the callback through the LPARAM, because a
    // lambda converted to a plain callback cannot capture.
    struct Search {
        const wchar_t* windowClass;
        const std::function<bool(HWND)>& belongs;
        HWND found = nullptr;
    } search{windowClass, belongs};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            if (!IsWindowVisible(window) || !hasClass(window, s.windowClass) || !s.belongs(window))
                return TRUE;
            s.found = window;
            // FALSE stops the enumeration at the first match.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

HWND findWindowOf(DWORD processId, const wchar_t* windowClass) {
    return findTopLevel(windowClass, [processId](HWND window) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        return owner == processId;
    });
}

HWND findOwnedDialog(HWND owner) {
    return findTopLevel(L"#32770",
                        [owner](HWND window) { return GetWindow(window, GW_OWNER) == owner; });
}

namespace {

HWND fileNameField(HWND dialog) {
    constexpr int kFileNameCombo = 0x47C;  // cmb13 of the system's file dialog
    constexpr int kFileNameEdit = 0x480;   // edt1, that of the old-style one
    HWND name = GetDlgItem(dialog, kFileNameCombo);
    // The combo box is tried first, and the plain edit box serves dialogs that lack it.
    return name != nullptr ? name : GetDlgItem(dialog, kFileNameEdit);
}

}  // namespace

std::wstring offeredFileName(HWND dialog) { return windowText(fileNameField(dialog)); }

void answerFileDialog(HWND dialog, const std::wstring& path) {
    // SendMessageW sets the text before returning, so it is in place when the posted OK is
    // handled; posting OK lets the caller go on while the dialog closes.
    SendMessageW(fileNameField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

std::wstring windowText(HWND window) {
    // WM_GETTEXT is carried across processes; GetWindowTextW would not ask another's control.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    // One extra unit for the terminator that WM_GETTEXT writes; the string is then cut to the
    // count actually copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

RECT placeInParent(HWND child) {
    RECT area;
    GetWindowRect(child, &area);
    // The two POINTs are the rectangle's corners, converted from screen coordinates to the
    // parent's client area.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&area), 2);
    return area;
}

bool clickNow(HWND button) {
    DWORD_PTR result = 0;
    // Waits up to 60 seconds and returns false if the send failed or the handler had not returned
    // by then.
    return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, 60000, &result) != 0;
}

void clickLater(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

bool settle(HWND window) {
    DWORD_PTR result = 0;
    // WM_NULL does nothing, so its return only shows that the thread has worked through its queue
    // up to it.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result) != 0;
}

COLORREF screenColour(HWND window, int x, int y) {
    POINT at{x, y};
    ClientToScreen(window, &at);
    HDC screen = GetDC(nullptr);
    // Read from the screen, so a window covering the point gives that window's colour.
    const COLORREF colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

bool saveScreenshot(HWND window, const std::wstring& path) {
    RECT area;
    GetWindowRect(window, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bool saved = false;
    if (bitmap != nullptr) {
        const HGDIOBJ previous = SelectObject(memory, bitmap);
        // Copies the window's rectangle as the screen shows it, including anything that overlaps
        // it.
        BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
        // Flushes pending GDI work so the section's pixels are complete before writeBmp reads
        // them.
        GdiFlush();
        saved = writeBmp(path, width, height, static_cast<const std::uint32_t*>(pixels));
        // The DC's previous object is put back before the bitmap is deleted.
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

bool writeBmp(const std::wstring& path, int width, int height, const std::uint32_t* rows) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // 32-bit rows are already multiples of 4 bytes, so no row padding is needed; 100 by 50 pixels
    // gives 20000 bytes.
    const DWORD pixelBytes = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // The pixels follow the file header and the info header directly, with no colour table.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + pixelBytes;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(rows), pixelBytes);
    // The stream's state after all three writes, false if opening or any write failed.
    return static_cast<bool>(out);
}

std::vector<std::uint8_t> fileBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    // An unreadable file yields an empty vector rather than an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string utf8(const std::wstring& text) { return narrow(text); }

}  // namespace recolor::win::driver
