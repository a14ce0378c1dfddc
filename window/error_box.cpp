/*
 * Turns a failure into the error box's text and shows it there, so a handler's std::exception
 * never leaves runGuarded.
 */
#include "window/error_box.h"

#include "picture/errors.h"
#include "text/final_stop.h"
#include "window/window_port.h"

namespace recolor {

std::string errorBoxText(const std::exception_ptr& failure) {
    return withFinalStop(userMessage(failure));
}

void runGuarded(const std::function<void()>& handler, WindowPort& port, std::string_view title) {
    try {
        handler();
    } catch (const std::exception&) {
        // Only std::exception is caught here; anything else thrown passes on.
        port.showError(title, errorBoxText(std::current_exception()));
    }
}

}  // namespace recolor
