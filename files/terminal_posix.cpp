/*
 * Maps each standard stream to its fixed POSIX descriptor and asks it, through isatty and the
 * TIOCGWINSZ ioctl, whether it is a terminal and how wide it is.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "files/terminal.h"

namespace recolor {
namespace {

int descriptorOf(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input:
            return STDIN_FILENO;
        case StandardStream::Output:
            return STDOUT_FILENO;
        case StandardStream::Error:
            break;
    }
    return STDERR_FILENO;
}

}  // namespace

bool isTerminal(StandardStream stream) { return ::isatty(descriptorOf(stream)) == 1; }

int terminalColumns(StandardStream stream) {
    const int fd = descriptorOf(stream);
    if (::isatty(fd) != 1) return 0;
    winsize size{};
    // A failed ioctl or a reported width of zero columns falls back to 80.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace recolor
