#pragma once

#include <QString>
#include <functional>

namespace recolor {

// Shows a failure to the user: the caption is the application title, the text the message with
// its final stop. Replaceable so that tests can capture the box instead of opening it.
using ErrorPresenter = std::function<void(const QString& caption, const QString& text)>;

// Installs `presenter` and returns the one it replaces; an empty function restores the
// standard message box.
ErrorPresenter setErrorPresenter(ErrorPresenter presenter);

// Runs a handler; whatever std::exception escapes it ends it there and is shown in the error
// box. Qt's event loop must never see an exception, so every click goes through here.
void runGuarded(const std::function<void()>& handler);

}  // namespace recolor
