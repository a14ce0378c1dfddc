#pragma once

#include <QString>
#include <functional>

namespace recolor {

// Shows a failure to the user in a modal message box. Replaceable so that tests can capture the
// box instead of opening it.
using ErrorPresenter = std::function<void(const QString& caption, const QString& text)>;

// Installs `presenter` and returns the one it replaces; an empty function restores the
// standard message box.
ErrorPresenter setErrorPresenter(ErrorPresenter presenter);

// Shows the box through the installed presenter.
void presentError(const QString& caption, const QString& text);

}  // namespace recolor
