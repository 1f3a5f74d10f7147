#pragma once
// The product version a setup brings (its `version`), and whether the installed product
// reports it once the installer is done.
#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

class XmlNode;

// The code shown in the "Erro" box of a setup whose product does not report the version
// it brings after the installer answered success (no Windows Installer or system code).
inline constexpr std::uint32_t kVersionNotReachedCode = 29001;

// One to four decimal fields joined by dots, each at most 65535, without sign or blank:
// "2", "2.1", "2.1.300", "2.1.300.4".
bool isProductVersion(std::string_view text);

// The `version` of a `setup` element: what an update checks once the setup is installed and
// what a machine's pin compares. Empty when absent; ComError(invalidArg) when it is not a
// product version (a wrong package would be counted as installed, or a pin judged on text
// that says nothing).
std::string setupVersion(const XmlNode& setup);

// Whether the version a product reports (`reported`) is `expected`, as Windows Installer
// compares product versions: by their first three fields, a missing field read as 0 (so
// "2.1" is "2.1.0"; a fourth field is not compared). A `reported` text that is no version
// is never `expected`.
bool sameProductVersion(std::string_view reported, std::string_view expected);

}  // namespace zu
