#pragma once

#include "window/control_table.h"

namespace recolor::win {

// Every child window's id, stable for whatever finds a control from outside (the test
// driver): 1000 plus the control's number. Far above IDOK and IDCANCEL, which the dialog
// keys send for Enter and Escape and which therefore click nothing.
inline constexpr int kFirstControlId = 1000;
constexpr int controlId(ControlId id) { return kFirstControlId + static_cast<int>(indexOf(id)); }

// The window classes, which the test driver finds the window by.
inline constexpr wchar_t kMainWindowClass[] = L"RecolorWindow";
inline constexpr wchar_t kPictureViewClass[] = L"RecolorPicture";
inline constexpr wchar_t kSwatchClass[] = L"RecolorSwatch";

}  // namespace recolor::win
