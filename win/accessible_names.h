#pragma once

#include <windows.h>
// The COM calls, which WIN32_LEAN_AND_MEAN leaves out of windows.h.
#include <objbase.h>

#include <string>
#include <vector>

struct IAccPropServices;

namespace recolor::win {

// What a screen reader announces for the controls whose own text does not say what they are
// for: a field's text is its value, and the swatches and the picture paint no text at all.
// Given through the system's annotation of the standard accessible objects; where that is not
// at hand nothing is annotated, and the window texts and hidden labels still name them.
class AccessibleNames {
  public:
    AccessibleNames();
    ~AccessibleNames();
    AccessibleNames(const AccessibleNames&) = delete;
    AccessibleNames& operator=(const AccessibleNames&) = delete;

    // Names a field, or, with `image`, a control that shows a picture or a colour.
    void annotate(HWND control, const std::wstring& name, bool image);

  private:
    IAccPropServices* services_ = nullptr;
    std::vector<HWND> annotated_;
};

// COM for this thread while it lives: the annotations and the file dialogs use it.
class ComApartment {
  public:
    ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool initialised_;
};

}  // namespace recolor::win
