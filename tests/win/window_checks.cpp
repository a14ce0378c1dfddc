/*
 * Checks the running recolor window from outside its process, as a user would meet it. checkLayout
 * compares each child window with the control table, scaling the table's 96-DPI numbers to the
 * window's DPI. checkKeyboard posts keys into the program's own queue and follows the focus
 * through GetGUIThreadInfo. checkDisplayShows reads the BMP file's bytes and compares them with
 * the colours on screen, and checkScrolling writes its own wide picture and loads it through the
 * file dialog. Every result goes into the shared Checks, and a function returns early only when
 * its later steps would have nothing to work on.
 */
#include "tests/win/window_checks.h"

#include <vector>

#include "win/control_ids.h"
#include "win/wide_text.h"
#include "window/control_table.h"

namespace recolor::win::driver {
namespace {

// The table's ControlId becomes the child's dialog ID through controlId, the same mapping
// checkLayout reverses by subtracting kFirstControlId.
HWND item(HWND window, ControlId id) { return GetDlgItem(window, controlId(id)); }

// GetGUIThreadInfo needs cbSize set. If the call fails, `info` stays zeroed, so the result is null
// and never equals a real control.
HWND focusOf(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(thread, &info);
    return info.hwndFocus;
}

// A key pressed and let go in `target`, through the program's own message loop.
void pressKey(HWND target, WPARAM key) {
    // Posted rather than sent, so the keys arrive through the program's message loop the way typed
    // keys do. An lParam of 1 is a repeat count of one.
    PostMessageW(target, WM_KEYDOWN, key, 1);
    // For the release, bits 30 and 31 of lParam are also set (the key was down and is now going
    // up), as a real key-up carries them.
    PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// Whether a key brought up the file dialog, which is then cancelled.
bool opensAndCancelsTheDialog(HWND window) {
    HWND dialog = nullptr;
    // The predicate stores the dialog it found, so the handle outlives the wait.
    if (!waitFor([&] { return (dialog = findOwnedDialog(window)) != nullptr; })) return false;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    const bool closed = waitFor([&] { return !IsWindow(dialog); });
    // Waits for the main window to finish handling the close before the caller checks focus or
    // caption.
    settle(window);
    return closed;
}

}  // namespace

void checkLayout(HWND window, Checks& checks) {
    const UINT dpi = GetDpiForWindow(window);
    // MulDiv rounds the scaled value. At 144 DPI, 1372 becomes 1372 * 144 / 96 = 2058.
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); };
    RECT client;
    GetClientRect(window, &client);
    checks.expect(client.right == scaled(windowProperties().clientWidth) &&
                      client.bottom == scaled(windowProperties().clientHeight),
                  "the client area is 1372 x 939 at 96 DPI");
    checks.expect(windowText(window) == widen(windowProperties().caption), "the start caption");
    for (const Control& c : controlTable()) {
        HWND child = GetDlgItem(window, controlId(c.id));
        // Entries of the dialog kinds have no child window, so they are skipped before the missing
        // child would be reported.
        if (c.kind == ControlKind::OpenDialog || c.kind == ControlKind::SaveDialog) continue;
        const std::string name = "control " + std::to_string(controlId(c.id));
        if (child == nullptr) {
            checks.expect(false, name + " exists");
            // Skips this control's remaining checks, which would otherwise read from a null
            // handle.
            continue;
        }
        // The control's own WS_VISIBLE bit is compared, not IsWindowVisible, so the parent's state
        // cannot change the result.
        checks.expect(((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0) == c.shown,
                      name + " is shown as the table says");
        const RECT place = placeInParent(child);
        // Only the top-left corner is checked here. The size follows, separately for labels and
        // for the other kinds.
        checks.expect(place.left == scaled(c.rect.left) && place.top == scaled(c.rect.top),
                      name + " sits at its place");
        if (c.kind == ControlKind::Label) {
            // A label's width is not compared; it only has to end at or before the scaled column
            // edge.
            checks.expect(place.right <= scaled(windowProperties().columnRight),
                          name + " stays in the column");
        } else {
            checks.expect(place.right - place.left == scaled(c.rect.width) &&
                              place.bottom - place.top == scaled(c.rect.height),
                          name + " has its size");
        }
        // Pictures and swatches show no text of their own, so their window text is not compared.
        if (c.kind != ControlKind::Picture && c.kind != ControlKind::Swatch) {
            checks.expect(windowText(child) == widen(c.text), name + " shows its text");
        }
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (c.kind == ControlKind::NumberField) {
            checks.expect((style & ES_RIGHT) != 0 && (style & ES_AUTOHSCROLL) != 0,
                          name + " is right-aligned");
        }
        if (c.kind == ControlKind::Button) {
            checks.expect((style & BS_TYPEMASK) == BS_PUSHBUTTON, name + " is no default button");
        }
        // For each control with a name except number fields, whose text is the value typed, the
        // accessible name must be the window text itself.
        if (c.accessibleName != nullptr && c.kind != ControlKind::NumberField) {
            checks.expect(windowText(child) == widen(c.accessibleName), name + " has its name");
        }
        // A control must have WS_TABSTOP exactly when the table gives it a tab index of zero or
        // more.
        checks.expect(((style & WS_TABSTOP) != 0) == (c.tabIndex >= 0), name + " is in the chain");
    }
    // The Tab chain is the order of the children.
    std::vector<ControlId> chain;
    // GW_CHILD returns the first child in z-order, and GW_HWNDNEXT walks on from there; Tab moves
    // through the tab-stop children in this same order.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) == 0) continue;
        chain.push_back(static_cast<ControlId>(GetDlgCtrlID(child) - kFirstControlId));
    }
    checks.expect(chain == tabOrder(), "the children stand in the Tab order");
}

void checkKeyboard(HWND window, DWORD thread, Checks& checks) {
    const std::wstring caption = windowText(window);
    const std::vector<ControlId> chain = tabOrder();
    // Starts at 1 and ends at chain.size(), so the last press wraps to chain[0]. With 16 controls,
    // press 16 must land back on the first one. This assumes the focus starts on chain[0].
    for (std::size_t i = 1; i <= chain.size(); ++i) {
        HWND next = item(window, chain[i % chain.size()]);
        // The Tab is posted to whichever control has the focus now, as a keyboard would deliver
        // it.
        pressKey(focusOf(thread), VK_TAB);
        const bool moved =
            waitFor([&] { return focusOf(thread) == next; }, std::chrono::seconds(5));
        checks.expect(moved, "Tab " + std::to_string(i) + " reaches control " +
                                 std::to_string(GetDlgCtrlID(next)));
        // The later presses would start from the wrong control, so their results would mean
        // nothing.
        if (!moved) break;
        if (recolor::control(chain[i % chain.size()]).kind == ControlKind::NumberField) {
            // EM_GETSEL puts the selection's start in the low word and its end in the high word. A
            // whole selection of "255" is 0 to 3.
            const auto selection = static_cast<DWORD>(SendMessageW(next, EM_GETSEL, 0, 0));
            checks.expect(
                LOWORD(selection) == 0 && HIWORD(selection) == windowText(next).size(),
                "Tab selects the whole text of control " + std::to_string(GetDlgCtrlID(next)));
        }
    }
    // Back on Button2, which loads: Enter and the space bar each open the file dialog.
    HWND load = item(window, ControlId::Button2);
    // The loop above ended with the focus on chain[0], which is expected to be Button2.
    pressKey(load, VK_RETURN);
    checks.expect(opensAndCancelsTheDialog(window), "Enter clicks the focused button");
    pressKey(load, VK_SPACE);
    checks.expect(opensAndCancelsTheDialog(window), "the space bar clicks the focused button");
    checks.expect(windowText(window) == caption, "a cancelled dialog leaves the caption");
    // Pressing Enter on a push button could have made it a default button, so every button's style
    // is checked again.
    for (const Control& c : controlTable()) {
        if (c.kind != ControlKind::Button) continue;
        const LONG style = GetWindowLongW(item(window, c.id), GWL_STYLE);
        checks.expect((style & BS_TYPEMASK) == BS_PUSHBUTTON,
                      "control " + std::to_string(controlId(c.id)) +
                          " is still no default button after the keys");
    }

    HWND field = item(window, ControlId::Edit1);
    // The window must be in the foreground for the focus change to take effect.
    SetForegroundWindow(window);
    // Only the key-down is posted, since Tab moves the focus on the key-down alone.
    PostMessageW(load, WM_KEYDOWN, VK_TAB, 1);  // to Edit1, the next in the chain
    // The result is not checked here; the check after Sleep confirms the focus is on `field`.
    waitFor([&] { return focusOf(thread) == field; }, std::chrono::seconds(5));
    pressKey(field, VK_RETURN);
    pressKey(field, VK_ESCAPE);
    settle(window);
    // There is no event to wait for when nothing should happen, so a fixed delay gives a dialog
    // time to appear.
    Sleep(500);  // a dialog that a key brought up would be there by now
    checks.expect(
        findOwnedDialog(window) == nullptr && IsWindowVisible(window) && focusOf(thread) == field,
        "Enter and Escape in a field click nothing");
}

void checkDisplayShows(HWND window, const std::wstring& path, Checks& checks) {
    const std::vector<std::uint8_t> file = fileBytes(path);
    // Reads a little-endian field. Four-byte values are cast to int32 so they keep their sign: a
    // top-down BMP's negative height stays negative and is rejected below.
    const auto number = [&file](std::size_t at, std::size_t bytes) {
        std::int64_t value = 0;
        // The loop runs from the highest byte down, so bytes {0x80, 0x04, 0, 0} give 0x0480 =
        // 1152.
        for (std::size_t i = bytes; i-- > 0;) value = value << 8 | file[at + i];
        return bytes == 4 ? static_cast<std::int32_t>(value) : value;
    };
    // 54 bytes is the smallest header that holds the bit count at 28 and the compression field at
    // 30. Compression 0 means uncompressed.
    if (file.size() < 54 || number(28, 2) != 24 || number(30, 4) != 0) {
        checks.expect(false, utf8(path) + " is an uncompressed 24-bit BMP file");
        return;
    }
    const std::int64_t offset = number(10, 4), width = number(18, 4), height = number(22, 4);
    // Rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and takes 16.
    const std::int64_t stride = (width * 3 + 3) / 4 * 4;
    // Makes sure the last row ends inside the file before any pixel is indexed.
    if (width <= 0 || height <= 0 || offset + stride * height > std::int64_t(file.size())) {
        checks.expect(false, utf8(path) + " holds its rows");
        return;
    }
    // Rows are stored bottom-up: the top row is the last.
    const auto pixel = [&](std::int64_t x, std::int64_t y) {
        const std::size_t at = static_cast<std::size_t>(offset + stride * (height - 1 - y) + x * 3);
        // BMP stores each pixel as blue, green, red, so the bytes are swapped back for RGB.
        return RGB(file[at + 2], file[at + 1], file[at]);
    };
    const RECT display = placeInParent(item(window, ControlId::Image1));
    const auto shown = [&](std::int64_t x, std::int64_t y) {
        return screenColour(window, display.left + static_cast<int>(x),
                            display.top + static_cast<int>(y));
    };
    // Waits up to 10 seconds for the first paint, and only then reads the other pixels.
    checks.expect(waitFor([&] { return shown(0, 0) == pixel(0, 0); }, std::chrono::seconds(10)),
                  "the display shows the picture's top-left pixel at its own top-left");
    // Pixels at the far right and bottom match the file only if the picture was drawn without any
    // scaling.
    checks.expect(shown(width - 1, height - 1) == pixel(width - 1, height - 1) &&
                      shown(width - 1, 0) == pixel(width - 1, 0),
                  "one picture pixel per screen pixel");
    checks.expect(display.right - display.left == width && display.bottom - display.top == height,
                  "the display takes the picture's size");
    // RECT right is exclusive, so `display.right` is the first screen column past the picture.
    checks.expect(screenColour(window, display.right, display.top) == GetSysColor(COLOR_BTNFACE),
                  "beside the picture, the window's background");
}

void checkScrolling(HWND window, const std::wstring& folder, Checks& checks) {
    // Just wider than the client area at whatever DPI the window has.
    RECT start;
    GetClientRect(window, &start);
    // Eight pixels wider than the client area, whatever the DPI, so the picture can never fit.
    const int width = start.right + 8, height = 2;
    // A precondition: the window must start with no scroll bars, or the check after loading proves
    // nothing.
    checks.expect((GetWindowLongW(window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) == 0,
                  "no scroll bar while everything fits");
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // A varied pattern; the colours themselves are never compared.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 7);
    const std::wstring path = folder + L"\\wide.bmp";
    checks.expect(writeBmp(path, width, height, pixels.data()), "a wide picture is written");

    clickLater(item(window, ControlId::Button2));
    HWND dialog = nullptr;
    waitFor([&] { return (dialog = findOwnedDialog(window)) != nullptr; });
    answerFileDialog(dialog, path);
    waitFor([&] { return !IsWindow(dialog); });
    settle(window);
    HWND display = item(window, ControlId::Image1);
    const UINT dpi = GetDpiForWindow(window);
    // The display's left edge, scaled from 96 DPI the same way checkLayout scales the table.
    const int left = MulDiv(192, static_cast<int>(dpi), 96);
    RECT place = placeInParent(display);
    // Width and height are not scaled, because the picture is shown one pixel per screen pixel.
    checks.expect(place.left == left && place.right - place.left == width &&
                      place.bottom - place.top == height,
                  "the display takes the picture's size");
    checks.expect((GetWindowLongW(window, GWL_STYLE) & WS_HSCROLL) != 0,
                  "a picture wider than the window brings the horizontal bar");

    RECT client;
    GetClientRect(window, &client);
    // Sent rather than posted, so the scroll has happened before the position is read just below.
    SendMessageW(window, WM_HSCROLL, SB_RIGHT, 0);
    place = placeInParent(display);
    checks.expect(place.right == client.right,
                  "scrolled to the end, the picture's last column meets the window's edge at " +
                      std::to_string(client.right) + ", not " + std::to_string(place.right));
    // SB_LEFT must bring the display's left edge back to its unscrolled place.
    SendMessageW(window, WM_HSCROLL, SB_LEFT, 0);
    checks.expect(placeInParent(display).left == left, "and back at the start");
}

}  // namespace recolor::win::driver
