#include "window/window_model.h"

#include <optional>
#include <utility>

#include "convert/conversion_pass.h"
#include "formats/any_picture.h"
#include "window/app_title.h"
#include "window/error_box.h"
#include "window/sample_photograph.h"
#include "window/window_formats.h"
#include "window/window_port.h"

namespace recolor {

WindowModel::WindowModel(WindowPort& port, std::string_view programPath,
                         std::span<const std::uint8_t> sampleFile)
    : port_(port),
      title_(applicationTitle(programPath)),
      original_(decodeSamplePhotograph(sampleFile)),
      working_(original_) {}

void WindowModel::guarded(const std::function<void()>& handler) {
    runGuarded(handler, port_, title_);
}

void WindowModel::start() {
    port_.showPicture(&working_);
    guarded([this] { readSettingsFields(); });
}

void WindowModel::click(ControlId id) {
    using Handler = void (WindowModel::*)();
    static constexpr std::pair<ControlId, Handler> kButtons[] = {
        {ControlId::Button1, &WindowModel::save},
        {ControlId::Button2, &WindowModel::load},
        {ControlId::Button3, &WindowModel::multiply},
        {ControlId::Button4, &WindowModel::close},
        {ControlId::Button5, &WindowModel::revert},
        {ControlId::Button6, &WindowModel::readSettings},
        {ControlId::Button7, &WindowModel::blend},
        {ControlId::Button8, &WindowModel::multiplyThenBlend},
        {ControlId::Button9, &WindowModel::blendThenMultiply},
    };
    for (const auto& [button, handler] : kButtons) {
        if (button == id) return (this->*handler)();
    }
}

// The caption names the file before it is read, so that a file that fails to load is named.
void WindowModel::load() {
    guarded([this] {
        const std::optional<std::string> path = port_.chooseFileToOpen();
        if (!path) return;
        port_.setCaption(*path);
        // The spare fits the picture shown now; dropped first, so that loading a large picture
        // needs no more memory than it did without one.
        spare_.clear();
        PictureFile loaded = loadPicture(*path, kWindowFormats);
        original_ = loaded;
        working_ = std::move(loaded);
        port_.showPicture(&working_);
        port_.fitDisplayToPicture();
        // The first conversion cannot rewrite in place, as the original shares the pixels.
        spare_.prepare(working_.picture.pixelBytes().size());
    });
}

void WindowModel::save() {
    guarded([this] {
        const PictureFile shown = working_;
        const std::optional<std::string> path = port_.chooseFileToSave();
        if (!path) return;
        port_.setCaption(*path);
        savePicture(shown, kWindowSaveSettings, *path);
    });
}

void WindowModel::readSettings() {
    guarded([this] { readSettingsFields(); });
}

void WindowModel::multiply() {
    guarded([this] { multiplyStep(); });
}

void WindowModel::blend() {
    guarded([this] { blendStep(); });
}

void WindowModel::multiplyThenBlend() {
    guarded([this] {
        multiplyStep();
        blendStep();
    });
}

void WindowModel::blendThenMultiply() {
    guarded([this] {
        blendStep();
        multiplyStep();
    });
}

// The working store let go of here is what the next conversion would otherwise have to make
// anew, its pages all faulted in again: it is kept as the spare.
void WindowModel::revert() {
    guarded([this] {
        PictureFile previous = std::move(working_);
        working_ = original_;
        port_.showPicture(&working_);
        spare_.keep(previous.picture.releaseStore());
    });
}

void WindowModel::close() {
    guarded([this] { port_.closeWindow(); });
}

// Reads all seven fields, then the settings from their texts; a transparency above 100 is
// capped and the field shows the cap.
void WindowModel::readSettingsFields() {
    const SettingsFieldTexts fields{
        port_.fieldText(ControlId::Edit1), port_.fieldText(ControlId::Edit2),
        port_.fieldText(ControlId::Edit3), port_.fieldText(ControlId::Edit5),
        port_.fieldText(ControlId::Edit6), port_.fieldText(ControlId::Edit7),
        port_.fieldText(ControlId::Edit4),
    };
    if (readFilterSettings(fields, settings_)) port_.setFieldText(ControlId::Edit4, u"100");
    port_.showColour(ControlId::Shape1, multiplyColour(settings_));
    port_.showColour(ControlId::Shape2, overlayColour(settings_));
}

void WindowModel::multiplyStep() {
    readSettingsFields();
    runConversionPass(multiplyTables(settings_));
}

void WindowModel::blendStep() {
    readSettingsFields();
    runConversionPass(additiveTables(settings_));
}

// Starts from the working picture and leaves the result in it, and on the display. The display
// lets go of the working picture while it is rewritten, so that pixels the original does not
// share are rewritten in place instead of into a new store whose pages would all be touched
// for the first time; a pass that fails leaves the working picture as it was.
void WindowModel::runConversionPass(const ChannelTables& tables) {
    port_.showPicture(nullptr);
    try {
        convertPicture(working_.picture, tables, spare_.take());
    } catch (...) {
        port_.showPicture(&working_);
        throw;
    }
    port_.showPicture(&working_);
}

}  // namespace recolor
