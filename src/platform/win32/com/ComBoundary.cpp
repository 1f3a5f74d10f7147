/*
 * Maps the exception in flight to an HRESULT by its type; given an EXCEPINFO, records that code, a
 * source name and the message there and returns DISP_E_EXCEPTION.
 */
#include "platform/win32/com/ComBoundary.h"

#include <new>

#include "common/ComError.h"
#include "platform/win32/ComSupport.h"

namespace zu::win {
namespace {

HRESULT described(HRESULT code, const char* what, EXCEPINFO* exception) noexcept {
    if (!exception) return code;
    *exception = EXCEPINFO{};
    exception->scode = code;
    exception->bstrSource = SysAllocString(L"ZeltoUpdate");
    try {
        if (what && *what) exception->bstrDescription = Bstr(widen(what)).detach();
    } catch (...) {
        // No memory for the text: the code alone tells the page.
    }
    return DISP_E_EXCEPTION;
}

}  // namespace

HRESULT failureInFlight(EXCEPINFO* exception) noexcept {
    try {
        // Rethrowing the exception being handled lets the clauses below sort it by type, so this
        // must be called from inside a catch block.
        throw;
    } catch (const ComError& e) {
        return described(static_cast<HRESULT>(e.code()), e.what(), exception);
    } catch (const std::bad_alloc&) {
        return described(E_OUTOFMEMORY, "out of memory", exception);
    } catch (const std::exception& e) {
        return described(E_FAIL, e.what(), exception);
    } catch (...) {
        return described(E_UNEXPECTED, nullptr, exception);
    }
}

}  // namespace zu::win
