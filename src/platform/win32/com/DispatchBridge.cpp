/*
 * Carries IDispatch calls onto the control's dispatch table. dispatchIdsOfNames turns a member
 * name into its id, and invokeMember picks a read, write or call from the member's kind and the
 * call flags. Arguments are dereferenced and coerced to the member's type before the control sees
 * them. Results return as a bool, short or string VARIANT.
 */
#include "platform/win32/com/DispatchBridge.h"

#include <string>

#include "control/DispatchTable.h"
#include "control/ZeltoUpdateControl.h"
#include "platform/win32/ComSupport.h"

namespace zu::win {

namespace {

VARTYPE variantType(ValueType t) {
    switch (t) {
        case ValueType::Bool: return VT_BOOL;
        case ValueType::String: return VT_BSTR;
        case ValueType::Short: return VT_I2;
        case ValueType::None: break;
    }
    return VT_EMPTY;
}

// Coerces a script value to the member's type as the platform would; the failure code
// of the conversion (type mismatch, overflow) is the caller's answer.
HRESULT coerce(const VARIANT& in, ValueType type, DispatchValue& out) {
    Variant direct;  // a by-reference argument, dereferenced first
    HRESULT hr = VariantCopyInd(direct.get(), const_cast<VARIANT*>(&in));
    if (FAILED(hr)) return hr;
    Variant converted;
    // Flags 0 keeps the default conversion rules: a string "12" coerced to Short gives 12, while
    // 40000 fails with the overflow code, which putProperty and callMethod return unchanged.
    hr = VariantChangeType(converted.get(), direct.get(), 0, variantType(type));
    if (FAILED(hr)) return hr;
    const VARIANT& v = *converted.get();
    switch (type) {
        case ValueType::Bool: out = v.boolVal != VARIANT_FALSE; break;
        case ValueType::Short: out = static_cast<std::int16_t>(v.iVal); break;
        case ValueType::String: out = narrow(v.bstrVal); break;
        case ValueType::None: out = std::monostate{}; break;
    }
    return S_OK;
}

// A null result means the caller wants no value, so nothing is written. A monostate leaves
// VT_EMPTY, and a string becomes a new BSTR that the caller owns with the VARIANT.
void toVariant(const DispatchValue& value, VARIANT* result) {
    if (!result) return;
    VariantInit(result);
    if (const bool* b = std::get_if<bool>(&value)) {
        result->vt = VT_BOOL;
        result->boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (const std::string* s = std::get_if<std::string>(&value)) {
        result->vt = VT_BSTR;
        result->bstrVal = Bstr(widen(*s)).detach();
    } else if (const std::int16_t* i = std::get_if<std::int16_t>(&value)) {
        result->vt = VT_I2;
        result->iVal = *i;
    }
}

HRESULT getProperty(ZeltoUpdateControl& control, const DispatchMember& m, DISPPARAMS* params,
                    VARIANT* result) {
    if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    toVariant(readMember(control, m), result);
    return S_OK;
}

// A put carries exactly one value, named DISPID_PROPERTYPUT. On a coercion failure argError names
// argument 0, the only one.
HRESULT putProperty(ZeltoUpdateControl& control, const DispatchMember& m, DISPPARAMS* params, UINT* argError) {
    if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTOPTIONAL;
    DispatchValue value;
    if (HRESULT hr = coerce(params->rgvarg[0], m.type, value); FAILED(hr)) {
        if (argError) *argError = 0;
        return hr;
    }
    writeMember(control, m, value);
    return S_OK;
}

// Named arguments are refused, and there is one positional argument, or none when argType is None.
HRESULT callMethod(ZeltoUpdateControl& control, const DispatchMember& m, DISPPARAMS* params, VARIANT* result,
                   UINT* argError) {
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    const UINT expected = m.argType == ValueType::None ? 0 : 1;
    if (params->cArgs != expected) return DISP_E_BADPARAMCOUNT;
    DispatchValue argument;
    if (expected == 1) {
        if (HRESULT hr = coerce(params->rgvarg[0], m.argType, argument); FAILED(hr)) {
            if (argError) *argError = 0;
            return hr;
        }
    }
    toVariant(callMember(control, m, argument), result);
    return S_OK;
}

}  // namespace

// Every id starts as DISPID_UNKNOWN and only names[0] is looked up: names {"X", "p"} with X known
// give {X's id, DISPID_UNKNOWN} and DISP_E_UNKNOWNNAME; count 0 gives S_OK.
HRESULT dispatchIdsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (i == 0 && names[0])
            if (auto id = findMemberId(narrow(names[0], wcslen(names[0])))) ids[0] = *id;
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT invokeMember(ZeltoUpdateControl& control, const DispatchMember& member, WORD flags, DISPPARAMS* params,
                     VARIANT* result, UINT* argError) {
    DISPPARAMS none{};
    if (!params) params = &none;
    if (member.kind == MemberKind::Property) {
        // Put is tested before get, so flags with both bits write; a property also answers
        // method-call flags by being read.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return putProperty(control, member, params, argError);
        if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) return getProperty(control, member, params, result);
        return DISP_E_MEMBERNOTFOUND;
    }
    // A method also answers a property get, so script can call it without parentheses; a put on a
    // method is not found.
    if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) return callMethod(control, member, params, result, argError);
    return DISP_E_MEMBERNOTFOUND;
}

}  // namespace zu::win
