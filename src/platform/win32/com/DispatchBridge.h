#pragma once
// IDispatch over the control's dispatch table: name lookup, argument checks and coercion,
// and the call itself. The control object runs the call through its boundary
// (ComBoundary.h), which turns what the control throws into the script exception.
#include <windows.h>
#include <oaidl.h>

namespace zu {
class ZeltoUpdateControl;
struct DispatchMember;
}  // namespace zu

namespace zu::win {

// Ids for `names[0]` (the member); further names (parameter names) are unknown.
HRESULT dispatchIdsOfNames(LPOLESTR* names, UINT count, DISPID* ids);

// Reads, writes or calls `member` as `flags` ask. A bad argument count or a value that
// cannot be coerced is answered with its code; what the control throws is left to the
// caller's boundary.
HRESULT invokeMember(ZeltoUpdateControl& control, const DispatchMember& member, WORD flags, DISPPARAMS* params,
                     VARIANT* result, UINT* argError);

}  // namespace zu::win
