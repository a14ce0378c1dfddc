// recolor.exe: the window as a native Win32 program. It reads no command line.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <exception>

#include "win/main_window.h"
#include "win/sample_resource.h"
#include "win/wide_text.h"
#include "window/app_title.h"
#include "window/error_box.h"

namespace {

// The dialog keys walk the Tab chain both ways and leave a button's space bar to it; Enter on
// a button is taken first, as no button is ever the default one.
int runMessageLoop(recolor::win::MainWindow& window) {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window.takeButtonKey(message)) continue;
        HWND main = window.handle();
        if (main != nullptr && IsDialogMessageW(main, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    const recolor::win::ComApartment com;
    INITCOMMONCONTROLSEX commonControls{sizeof commonControls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&commonControls);
    recolor::win::MainWindow::registerClass(instance);
    const std::string programPath = recolor::win::programFilePath();
    try {
        recolor::win::MainWindow window(instance, programPath,
                                        recolor::win::samplePhotographFile());
        window.show(showCommand);
        return runMessageLoop(window);
    } catch (const std::exception&) {
        // No window to carry on with: the failure is shown the way the window shows one.
        const std::string text = recolor::errorBoxText(std::current_exception());
        MessageBoxW(nullptr, recolor::win::widen(text).c_str(),
                    recolor::win::widen(recolor::applicationTitle(programPath)).c_str(),
                    MB_ICONSTOP | MB_OK);
        return 1;
    }
}
