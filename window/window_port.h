#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/picture_file.h"
#include "picture/colour_value.h"
#include "window/control_table.h"

namespace recolor {

// What the window's model asks of a front end: the few things only a real window can do.
// Texts are UTF-8, apart from the fields' texts, which are UTF-16 as a field holds them.
class WindowPort {
  public:
    virtual ~WindowPort() = default;

    // The full path of the file chosen to load or save, or nothing when the dialog was
    // cancelled. Each dialog offers the name it was last given again.
    virtual std::optional<std::string> chooseFileToOpen() = 0;
    virtual std::optional<std::string> chooseFileToSave() = 0;

    virtual std::u16string fieldText(ControlId field) const = 0;
    virtual void setFieldText(ControlId field, std::u16string_view text) = 0;

    virtual void showColour(ControlId swatch, ColourValue colour) = 0;

    // The display takes a copy of the picture that shares its pixels, and must not hold them
    // longer than until the next call: null lets go of them, so that the model can rewrite
    // the working picture in place.
    virtual void showPicture(const PictureFile* picture) = 0;
    // The display takes the size the picture it shows covers on the screen.
    virtual void fitDisplayToPicture() = 0;

    virtual void setCaption(std::string_view caption) = 0;
    // A modal error box with the stop icon and one OK button.
    virtual void showError(std::string_view caption, std::string_view text) = 0;
    // Closes the window at once, without a question.
    virtual void closeWindow() = 0;
};

}  // namespace recolor
