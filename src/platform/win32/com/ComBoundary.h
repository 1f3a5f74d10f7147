#pragma once
// The module's one boundary: every entry point that runs the core (the control's creation,
// its scripting surface, persistence, drawing, hosting, the module's exports) runs its body
// through `atBoundary`, and one that a page drives through `atPageBoundary`, which first
// asks whether the page may drive the control. Whatever the body throws ends here as an
// HRESULT: a ComError its code, no memory E_OUTOFMEMORY, another standard failure E_FAIL,
// anything else E_UNEXPECTED; for IDispatch::Invoke the same code as a script exception
// (DISP_E_EXCEPTION, described in EXCEPINFO). Nothing escapes to the caller.
#include <windows.h>
#include <oaidl.h>

#include "control/ZeltoUpdateControl.h"

namespace zu::win {

// Inside a handler: the HRESULT of the exception in flight, described in `exception` when
// one is given (then DISP_E_EXCEPTION, unless `exception` is null).
HRESULT failureInFlight(EXCEPINFO* exception) noexcept;

// `body` returns the entry point's HRESULT.
template <class Body>
HRESULT atBoundary(Body&& body, EXCEPINFO* exception = nullptr) noexcept {
    try {
        return body();
    } catch (...) {
        return failureInFlight(exception);
    }
}

// A page the control may not answer to gets E_ACCESSDENIED, and `body` does not run.
template <class Body>
HRESULT atPageBoundary(ZeltoUpdateControl& control, Body&& body, EXCEPINFO* exception = nullptr) noexcept {
    return atBoundary([&]() -> HRESULT { return control.mayBeDriven() ? body() : E_ACCESSDENIED; }, exception);
}

}  // namespace zu::win
