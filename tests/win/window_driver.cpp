// Works the real recolor.exe through its window's messages, as a user would through its
// controls: start, settings, load and save through the system's file dialogs, every
// conversion button, the error box, close. The saved files must equal what recolor-cli wrote
// for the same steps.
//   window_driver.exe RECOLOR_EXE FOLDER [SCREENSHOT_BMP]
// FOLDER holds in.bmp and the CLI's expected-12.bmp, expected-21.bmp and expected-1.bmp, made
// with --multiply 200,64,16 --overlay 7,128,99 --transparency 30 and --steps 12, 21 and 1.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/win/driver_support.h"
#include "tests/win/window_checks.h"
#include "win/control_ids.h"
#include "win/wide_text.h"
#include "window/control_table.h"

using namespace recolor;
using namespace recolor::win;
using namespace recolor::win::driver;

namespace {

constexpr int kMessageText = 0xFFFF;  // the message box's text

class Driver {
  public:
    Driver(HWND window, Checks& checks) : window_(window), checks_(checks) {}

    HWND item(ControlId id) const { return GetDlgItem(window_, controlId(id)); }
    void setField(ControlId id, const wchar_t* text) {
        SendMessageW(item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    COLORREF swatchColour(ControlId id, bool edge) const {
        const RECT place = placeInParent(item(id));
        const int x = edge ? place.left : (place.left + place.right) / 2;
        const int y = edge ? place.top : (place.top + place.bottom) / 2;
        return screenColour(window_, x, y);
    }
    void click(ControlId id, const char* what) {
        checks_.expect(clickNow(item(id)), std::string("the click on ") + what + " returned");
        settle(window_);
        checks_.expect(findOwnedDialog(window_) == nullptr, std::string("no box after ") + what);
    }

    // Clicks the load or save button and answers its file dialog with `path`.
    bool chooseFile(ControlId button, const std::wstring& path) {
        clickLater(item(button));
        HWND dialog = nullptr;
        if (!waitFor([&] { return (dialog = findOwnedDialog(window_)) != nullptr; })) {
            checks_.expect(false, "a file dialog opened for " + utf8(path));
            return false;
        }
        checks_.expect(windowText(dialog).size() > 0, "the file dialog has the system's title");
        // The name confirmed last is offered again (the dialog shows it without its folder).
        std::wstring& last = lastChosen_[button == ControlId::Button1 ? 1 : 0];
        if (!last.empty()) {
            const std::wstring offered = offeredFileName(dialog);
            checks_.expect(last.ends_with(offered) && !offered.empty(),
                           "the dialog offers " + utf8(last) + " again, not " + utf8(offered));
        }
        last = path;
        answerFileDialog(dialog, path);
        const bool closed = waitFor([&] { return !IsWindow(dialog); });
        checks_.expect(closed, "the file dialog took " + utf8(path));
        settle(window_);
        return closed;
    }

    void saveAndCompare(const std::wstring& folder, const wchar_t* name, const wchar_t* expected) {
        const std::wstring path = folder + L"\\" + name;
        if (!chooseFile(ControlId::Button1, path)) return;
        checks_.expect(findOwnedDialog(window_) == nullptr, "no box after saving " + utf8(path));
        checks_.expect(windowText(window_) == path, "the caption names " + utf8(path));
        const auto saved = fileBytes(path);
        checks_.expect(!saved.empty() && saved == fileBytes(folder + L"\\" + expected),
                       utf8(path) + " holds what recolor-cli wrote in " + utf8(expected));
    }

    // The error box that a click brought up: its caption and text; closed again.
    std::pair<std::wstring, std::wstring> takeErrorBox() {
        HWND box = nullptr;
        if (!waitFor([&] { return (box = findOwnedDialog(window_)) != nullptr; })) return {};
        std::pair<std::wstring, std::wstring> shown{windowText(box),
                                                    windowText(GetDlgItem(box, kMessageText))};
        checks_.expect(!IsWindowEnabled(window_), "the box is modal");
        checks_.expect(GetDlgItem(box, IDOK) != nullptr && GetDlgItem(box, IDCANCEL) == nullptr,
                       "the box has one OK button");
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        checks_.expect(waitFor([&] { return !IsWindow(box); }), "the box closes with OK");
        settle(window_);
        return shown;
    }

  private:
    HWND window_;
    Checks& checks_;
    std::wstring lastChosen_[2];  // by the open and the save dialog
};

// The swatches as the screen shows them, once they have been painted.
void checkSwatches(Driver& driver, Checks& checks, COLORREF multiply, COLORREF overlay) {
    for (const auto& [swatch, colour] :
         {std::pair{ControlId::Shape1, multiply}, std::pair{ControlId::Shape2, overlay}}) {
        const bool shown = waitFor([&] { return driver.swatchColour(swatch, false) == colour; },
                                   std::chrono::seconds(10));
        char seen[64];
        std::snprintf(seen, sizeof seen, "%06lX, not %06lX", colour,
                      driver.swatchColour(swatch, false));
        checks.expect(shown, std::string("a swatch shows its colour ") + seen);
        checks.expect(driver.swatchColour(swatch, true) == RGB(0, 0, 0),
                      "a swatch has a black outline");
    }
}

int run(const std::wstring& program, const std::wstring& folder, const std::wstring& screenshot) {
    Checks checks;
    Program app(program);
    if (!app.started()) {
        std::fprintf(stderr, "FAILED: %s does not start\n", utf8(program).c_str());
        return 1;
    }
    HWND window = nullptr;
    if (!waitFor([&] { return (window = findWindowOf(app.processId(), kMainWindowClass)); },
                 std::chrono::seconds(90))) {
        std::fprintf(stderr, "FAILED: no window of %s\n", utf8(program).c_str());
        return 1;
    }
    settle(window);
    Driver driver(window, checks);
    checkLayout(window, checks);
    checkSwatches(driver, checks, RGB(255, 0, 0), RGB(0, 255, 255));
    GUITHREADINFO focus{};
    focus.cbSize = sizeof focus;
    GetGUIThreadInfo(app.threadId(), &focus);
    checks.expect(focus.hwndFocus == driver.item(ControlId::Button2), "Button2 has the focus");
    if (!screenshot.empty()) checks.expect(saveScreenshot(window, screenshot), "a screenshot");
    checkResources(program, window, checks);
    checkKeyboard(window, app.threadId(), checks);

    using enum ControlId;
    driver.setField(Edit1, L"200");
    driver.setField(Edit2, L"$40");
    driver.setField(Edit3, L"0x10");
    driver.setField(Edit5, L" 7");
    driver.setField(Edit6, L"+128");
    driver.setField(Edit7, L"99");
    driver.setField(Edit4, L"30");
    driver.click(Button6, "かぶせる色と透明度を決める");
    checkSwatches(driver, checks, RGB(200, 64, 16), RGB(7, 128, 99));

    const std::wstring input = folder + L"\\in.bmp";
    driver.chooseFile(Button2, input);
    checks.expect(findOwnedDialog(window) == nullptr, "no box after the load");
    checks.expect(windowText(window) == input, "the caption names the loaded file");
    checkDisplayShows(window, input, checks);
    driver.click(Button8, "乗算・加算色変換 (1) to (2)");
    driver.saveAndCompare(folder, L"out-12.bmp", L"expected-12.bmp");
    driver.click(Button5, "元の画像に戻す");
    driver.click(Button9, "加算・乗算色変換 (2) to (1)");
    driver.saveAndCompare(folder, L"out-21.bmp", L"expected-21.bmp");
    driver.click(Button5, "元の画像に戻す");
    driver.click(Button3, "乗算色変換 (1)");
    driver.click(Button7, "加算色変換 (2)");
    // Onto the first save's file: it is replaced without a question.
    driver.saveAndCompare(folder, L"out-12.bmp", L"expected-12.bmp");

    // A bad field stops the click with a message that names its text.
    driver.setField(Edit2, L"abc");
    clickLater(driver.item(Button6));
    const auto [caption, text] = driver.takeErrorBox();
    checks.expect(caption == L"recolor",
                  "the box's caption is the program's name: " + utf8(caption));
    checks.expect(text == L"''abc'' は整数ではありません.",
                  "the box names the text: " + utf8(text));
    driver.setField(Edit2, L"$40");

    // An unreadable file: the caption names it, and the box says why.
    const std::wstring missing = folder + L"\\missing.bmp";
    driver.chooseFile(Button2, missing);
    const auto [missingCaption, missingText] = driver.takeErrorBox();
    checks.expect(missingText.starts_with(L"ファイル " + missing),
                  "the box names the missing file: " + utf8(missingText));
    checks.expect(windowText(window) == missing, "the caption names the missing file");

    // The window carries on with the picture it had.
    driver.click(Button5, "元の画像に戻す");
    driver.click(Button3, "乗算色変換 (1)");
    driver.saveAndCompare(folder, L"out-1.bmp", L"expected-1.bmp");

    checkScrolling(window, folder, checks);

    clickLater(driver.item(Button4));
    const DWORD code = app.exitCode(std::chrono::seconds(30));
    checks.expect(code == 0, "close ends the program with 0, not " + std::to_string(code));
    if (checks.failures() == 0) std::printf("window driver: every check held\n");
    return checks.failures() == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Coordinates as the window itself has them, whatever the DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_driver RECOLOR_EXE FOLDER [SCREENSHOT_BMP]\n");
        return 2;
    }
    return run(argv[1], argv[2], argc > 3 ? argv[3] : L"");
}
