#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "convert/channel_rules.h"
#include "convert/filter_settings.h"
#include "formats/picture_file.h"
#include "window/control_table.h"
#include "window/spare_store.h"

namespace recolor {

class WindowPort;

// The window's behaviour, whatever draws it: the pictures, the settings and what each button
// does, step by step, through the port of the front end that shows them. Each button's
// function runs guarded: a failure ends it where it happened and is shown in the error box,
// and the window carries on.
class WindowModel {
  public:
    // Starts from the sample photograph, decoded from its file's bytes (which throws when
    // they are not a picture). The port must outlive the model.
    WindowModel(WindowPort& port, std::string_view programPath,
                std::span<const std::uint8_t> sampleFile);
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    // What the window does once it is made: the display shows the working picture, and the
    // settings are read once; a bad field is shown and the start goes on.
    void start();

    // The buttons, by what they do.
    void load();
    void save();
    void readSettings();
    void multiply();
    void blend();
    void multiplyThenBlend();
    void blendThenMultiply();
    void revert();
    void close();

    // The function of the button `id`; an id that is no button does nothing.
    void click(ControlId id);

    const PictureFile& original() const { return original_; }
    // What the display shows.
    const PictureFile& working() const { return working_; }
    const FilterSettings& settings() const { return settings_; }
    // The error box's caption.
    const std::string& title() const { return title_; }
    SpareStore& spareStore() { return spare_; }  // for tests

  private:
    void guarded(const std::function<void()>& handler);
    void readSettingsFields();
    void multiplyStep();
    void blendStep();
    void runConversionPass(const ChannelTables& tables);

    WindowPort& port_;
    std::string title_;
    FilterSettings settings_;
    // The picture as loaded (or the sample photograph), and the working picture that the
    // conversions rewrite, which shares the original's pixels until the first of them.
    PictureFile original_;
    PictureFile working_;
    // Written into by the first conversion after a load or a revert, when the working picture
    // still shares the original's pixels.
    SpareStore spare_;
};

}  // namespace recolor
