/*
 * Sets SIGXFSZ to be ignored, so an oversized write fails with EFBIG instead.
 */
#include <signal.h>

#include "files/file_io.h"

namespace recolor {

void ignoreFileSizeSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace recolor
