#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace recolor {

class WindowPort;

// The error box's text for a failure: the user's message with its final stop.
std::string errorBoxText(const std::exception_ptr& failure);

// Runs a click's handler; whatever std::exception escapes it ends it there and is shown in the
// error box, with the application's title as its caption, and the window carries on. A front
// end's event loop must never see an exception, so every click goes through here.
void runGuarded(const std::function<void()>& handler, WindowPort& port, std::string_view title);

}  // namespace recolor
