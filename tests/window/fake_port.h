#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/window/picture_checks.h"
#include "text/utf8.h"
#include "window/control_table.h"
#include "window/window_model.h"
#include "window/window_port.h"

namespace recolor::testing {

struct ShownError {
    std::string caption;
    std::string text;
    friend bool operator==(const ShownError&, const ShownError&) = default;
};

// A front end that only remembers: the fields start with the table's texts, the dialogs answer
// what the test says, and every call is noted in `steps` in the order it came. Like a real
// display it holds one picture at a time, sharing its pixels.
class FakePort : public WindowPort {
  public:
    FakePort() {
        for (const Control& c : controlTable()) {
            if (c.kind == ControlKind::NumberField) fields[c.id] = toUtf16(c.text);
        }
    }

    std::optional<std::string> openAnswer;  // nothing: the dialog is cancelled
    std::optional<std::string> saveAnswer;
    int opened = 0;
    int saveDialogs = 0;
    std::map<ControlId, std::u16string> fields;
    std::map<ControlId, ColourValue> colours;
    std::optional<PictureFile> shown;  // what the display holds
    std::vector<std::string> captions;
    std::vector<ShownError> errors;
    std::vector<std::string> steps;
    bool closed = false;

    std::optional<std::string> chooseFileToOpen() override {
        ++opened;
        steps.push_back("open dialog");
        return openAnswer;
    }
    std::optional<std::string> chooseFileToSave() override {
        ++saveDialogs;
        steps.push_back("save dialog");
        return saveAnswer;
    }
    std::u16string fieldText(ControlId field) const override { return fields.at(field); }
    void setFieldText(ControlId field, std::u16string_view text) override {
        steps.push_back("field " + toUtf8(text));
        fields.at(field) = text;
    }
    void showColour(ControlId swatch, ColourValue colour) override {
        steps.push_back("colour " + std::to_string(colour));
        colours[swatch] = colour;
    }
    void showPicture(const PictureFile* picture) override {
        steps.push_back(picture != nullptr ? "picture" : "no picture");
        shown.reset();  // the old one goes before the new one comes
        if (picture != nullptr) shown = *picture;
    }
    void fitDisplayToPicture() override { steps.push_back("fit"); }
    void setCaption(std::string_view caption) override {
        steps.push_back("caption");
        captions.emplace_back(caption);
    }
    void showError(std::string_view caption, std::string_view text) override {
        steps.push_back("error");
        errors.push_back({std::string(caption), std::string(text)});
    }
    void closeWindow() override {
        steps.push_back("close");
        closed = true;
    }

    void type(ControlId field, const std::u16string& text) { fields.at(field) = text; }
};

// The model over a fake port, started as the window starts, its title "recolor".
struct StartedWindow {
    FakePort port;
    WindowModel model{port, "/usr/bin/recolor", sampleFileBytes()};
    StartedWindow() { model.start(); }
};

}  // namespace recolor::testing
