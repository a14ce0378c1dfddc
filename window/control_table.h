#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace recolor {

// Every component of the window by the numbered name it has always had.
enum class ControlId {
    // Buttons: Button2 loads, Button1 saves, Button6 reads the settings, Button3 multiplies,
    // Button7 blends, Button8 multiplies then blends, Button9 blends then multiplies, Button5
    // goes back to the original, Button4 closes the window.
    Button1,
    Button2,
    Button3,
    Button4,
    Button5,
    Button6,
    Button7,
    Button8,
    Button9,
    // Number fields: Edit1, Edit2, Edit3 the multiply colour's red, green and blue; Edit5,
    // Edit6, Edit7 the overlay colour's; Edit4 the transparency in percent.
    Edit1,
    Edit2,
    Edit3,
    Edit4,
    Edit5,
    Edit6,
    Edit7,
    // Labels: Label1 to Label3 and Label9 to Label11 head the R, G, B fields, Label5 and Label4
    // the transparency field, Label8 and Label12 the two colours; Label6 and Label7 say that
    // only BMP files are loaded and saved.
    Label1,
    Label2,
    Label3,
    Label4,
    Label5,
    Label6,
    Label7,
    Label8,
    Label9,
    Label10,
    Label11,
    Label12,
    // Pictures: Image1 is the display, which shows the working picture; Image2 and Image3 are
    // the hidden slots of the original and the working picture, which the model keeps itself.
    Image1,
    Image2,
    Image3,
    // Swatches: Shape1 shows the multiply colour, Shape2 the overlay colour.
    Shape1,
    Shape2,
    // File dialogs: OpenDialog1 chooses the file to load, SaveDialog1 the file to save.
    OpenDialog1,
    SaveDialog1,
};

inline constexpr std::size_t kControlCount = static_cast<std::size_t>(ControlId::SaveDialog1) + 1;

inline constexpr std::size_t indexOf(ControlId id) { return static_cast<std::size_t>(id); }

enum class ControlKind { Button, NumberField, Label, Picture, Swatch, OpenDialog, SaveDialog };

// In pixels from the client area's top-left corner. A label takes the size of its text: its
// width is the design width it is condensed to where the text would run past the column.
struct ControlRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Control {
    ControlId id;
    ControlKind kind;
    const char* text;            // UTF-8 caption or initial field text; "" for none
    ControlRect rect;            // nothing for a dialog
    int fontPixels;              // Tahoma at this pixel height; 0 for a dialog
    const char* accessibleName;  // what a screen reader announces; null: its text says it
    int tabIndex;                // place in the Tab chain from 0; -1 for none
    bool shown;
};

// Every component in the order the front ends make them, which stacks later ones above
// earlier ones.
std::span<const Control> controlTable();
const Control& control(ControlId id);

// The components the Tab key walks through, in order.
std::vector<ControlId> tabOrder();

struct WindowProperties {
    const char* caption;  // UTF-8, as the window opens
    int clientWidth;
    int clientHeight;
    const char* fontFamily;
    int fontPixels;
    // Where the column of controls ends and the picture begins: nothing else may reach past.
    int columnRight;
    ControlId firstFocus;
    // Drawn above every other component, so that a caption that runs wider in the fonts at hand
    // than the layout allows never draws over it.
    ControlId onTop;
};

const WindowProperties& windowProperties();

}  // namespace recolor
