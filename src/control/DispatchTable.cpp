/*
 * Maps the control's scripted members to code. kTable lists each property and method with its id,
 * name, value types and the function that reads, writes or calls it. Callers turn a name into an
 * id with findMemberId, and an id into an entry with findMember. They then go through readMember,
 * writeMember or callMember, all of which check the page first; writes and calls also refuse while
 * an update runs.
 */
#include "control/DispatchTable.h"

#include <array>

#include "common/Text.h"
#include "control/ZeltoUpdateControl.h"

namespace zu {

namespace {

// The pointer to member picks the ControlProperties text field at compile time, so one template
// serves every text property.
template <std::string ControlProperties::*M>
DispatchValue getText(ZeltoUpdateControl& c) {
    return c.properties().*M;
}
template <std::string ControlProperties::*M>
void putText(ZeltoUpdateControl& c, const DispatchValue& v) {
    // std::get throws std::bad_variant_access when the value holds no string; the write goes
    // through setProperty, not into properties().
    c.setProperty(M, std::get<std::string>(v));
}
DispatchValue getAllowUploads(ZeltoUpdateControl& c) { return c.properties().allowUploads; }
void putAllowUploads(ZeltoUpdateControl& c, const DispatchValue& v) {
    c.setProperty(&ControlProperties::allowUploads, std::get<bool>(v));
}

// Builds a text-property entry: both accessors are made for the named member, and the call slot is
// null.
#define ZU_TEXT_PROPERTY(id, name, member) \
    {id, name, MemberKind::Property, ValueType::String, ValueType::None, \
     &getText<&ControlProperties::member>, &putText<&ControlProperties::member>, nullptr}

// Ids run from 1 to 13 in table order, and findMember depends on entry i having id i+1, so a new
// entry takes the next id and the array size grows with it.
const std::array<DispatchMember, 13> kTable{{
    {1, "allowUploads", MemberKind::Property, ValueType::Bool, ValueType::None, &getAllowUploads,
     &putAllowUploads, nullptr},
    ZU_TEXT_PROPERTY(2, "downloadURL", downloadURL),
    ZU_TEXT_PROPERTY(3, "catalogURL", catalogURL),
    ZU_TEXT_PROPERTY(4, "productsCatalogURL", productsCatalogURL),
    ZU_TEXT_PROPERTY(5, "productName", productName),
    ZU_TEXT_PROPERTY(6, "productVersion", productVersion),
    ZU_TEXT_PROPERTY(7, "uploadURL", uploadURL),
    ZU_TEXT_PROPERTY(8, "productsCatalogURL", productsCatalogURL),
    {9, "AddSetup", MemberKind::Method, ValueType::None, ValueType::Short, nullptr, nullptr,
     [](ZeltoUpdateControl& c, const DispatchValue& a) -> DispatchValue {
         // The argument must hold std::int16_t, or std::get throws; the result type is None, so
         // only a default DispatchValue is returned.
         c.addSetup(std::get<std::int16_t>(a));
         return {};
     }},
    {10, "RemoveSetup", MemberKind::Method, ValueType::None, ValueType::Short, nullptr, nullptr,
     [](ZeltoUpdateControl& c, const DispatchValue& a) -> DispatchValue {
         c.removeSetup(std::get<std::int16_t>(a));
         return {};
     }},
    {11, "GetXMLSetups", MemberKind::Method, ValueType::String, ValueType::None, nullptr, nullptr,
     [](ZeltoUpdateControl& c, const DispatchValue&) -> DispatchValue { return c.getXmlSetups(); }},
    {12, "Update", MemberKind::Method, ValueType::Bool, ValueType::None, nullptr, nullptr,
     [](ZeltoUpdateControl& c, const DispatchValue&) -> DispatchValue { return c.update(); }},
    {13, "GetXMLProducts", MemberKind::Method, ValueType::String, ValueType::None, nullptr, nullptr,
     [](ZeltoUpdateControl& c, const DispatchValue&) -> DispatchValue { return c.getXmlProducts(); }},
}};

#undef ZU_TEXT_PROPERTY

}  // namespace

std::span<const DispatchMember> dispatchTable() { return kTable; }

std::optional<int> findMemberId(std::string_view name) {
    for (const DispatchMember& m : kTable)
        if (equalsIgnoreAsciiCase(m.name, name)) return m.id;
    return std::nullopt;
}

const DispatchMember* findMember(int id) {
    // Ids outside 1 to 13 give null instead of throwing.
    return id >= 1 && id <= static_cast<int>(kTable.size()) ? &kTable[static_cast<std::size_t>(id - 1)] : nullptr;
}

namespace {

void refuseUnlistedPages(ZeltoUpdateControl& control) {
    if (!control.mayBeDriven()) throw ComError(hr::accessDenied, "the page may not drive the control");
}

}  // namespace

DispatchValue readMember(ZeltoUpdateControl& control, const DispatchMember& member) {
    // Reads are allowed while an update runs; only the page check applies.
    refuseUnlistedPages(control);
    return member.get(control);
}

void writeMember(ZeltoUpdateControl& control, const DispatchMember& member, const DispatchValue& value) {
    refuseUnlistedPages(control);
    // Checked after the page test, so a page that may not drive the control gets accessDenied even
    // during an update.
    control.refuseWhileUpdating();
    member.put(control, value);
}

DispatchValue callMember(ZeltoUpdateControl& control, const DispatchMember& member, const DispatchValue& argument) {
    refuseUnlistedPages(control);
    control.refuseWhileUpdating();
    return member.call(control, argument);
}

}  // namespace zu
