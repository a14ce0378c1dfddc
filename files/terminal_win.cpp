#include <windows.h>

#include "files/terminal.h"

namespace recolor {
namespace {

HANDLE handleOf(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input:
            return ::GetStdHandle(STD_INPUT_HANDLE);
        case StandardStream::Output:
            return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case StandardStream::Error:
            break;
    }
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

}  // namespace

// NUL is a character device too, so the type alone does not make a console; only a console
// answers GetConsoleMode.
bool isTerminal(StandardStream stream) {
    const HANDLE handle = handleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    if (::GetFileType(handle) != FILE_TYPE_CHAR) return false;
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// The window's width rather than the buffer's: the buffer is often far wider than what shows,
// and a line drawn to its width would wrap on screen.
int terminalColumns(StandardStream stream) {
    if (!isTerminal(stream)) return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(handleOf(stream), &info) == 0) return 80;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
}

}  // namespace recolor
