/*
 * Wraps the system's accessibility property service. The constructor obtains the service, and
 * annotate sets a name, plus a graphic role when `image` is set, on a control's client object and
 * remembers that control. The destructor clears both properties from each remembered control that
 * still exists, then releases the service. When the service could not be created, every call does
 * nothing.
 */
#include "win/accessible_names.h"

#include <initguid.h>
// oleacc.h declares the property ids, which initguid.h makes it define here.
#include <oleacc.h>

namespace recolor::win {

AccessibleNames::AccessibleNames() {
    void* services = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAccPropServices, &services))) {
        services_ = static_cast<IAccPropServices*>(services);
    }
}

AccessibleNames::~AccessibleNames() {
    if (services_ == nullptr) return;
    MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_ROLE};
    for (HWND control : annotated_) {
        if (IsWindow(control)) {
            services_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                      properties, 2);
        }
    }
    services_->Release();
}

void AccessibleNames::annotate(HWND control, const std::wstring& name, bool image) {
    if (services_ == nullptr || control == nullptr) return;
    const auto object = static_cast<DWORD>(OBJID_CLIENT);
    if (FAILED(services_->SetHwndPropStr(control, object, CHILDID_SELF, PROPID_ACC_NAME,
                                         name.c_str())))
        return;
    // A control is recorded only once its name is set, so the destructor clears only annotated
    // controls; a control annotated twice is listed twice.
    annotated_.push_back(control);
    if (!image) return;
    VARIANT role{};
    role.vt = VT_I4;
    role.lVal = ROLE_SYSTEM_GRAPHIC;
    services_->SetHwndProp(control, object, CHILDID_SELF, PROPID_ACC_ROLE, role);
}

}  // namespace recolor::win
