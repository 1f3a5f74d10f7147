#pragma once
// Which version of a product is installed, from the version subkeys of its registry key.
#include <string>
#include <string_view>
#include <vector>

namespace zu {

class Registry;

inline constexpr const char* noInstalledVersion = "0.0";

// The subkey of HKEY_LOCAL_MACHINE "Software\Velmora\<product>" whose name carries the
// highest version number, exactly as enumerated; "0.0" when there is none, when the
// subkey count cannot be read or when a subkey name does not fit its 65-character buffer.
std::string findInstalledVersion(Registry& registry, const std::string& productName);

// The leading number of a name as components compared as integers, each a digit string
// without leading zeros. Read as "%f" reads it (blanks skipped, an optional sign, digits
// with an optional fraction, ".5" included, and an optional exponent that moves the
// point: "1e1" is {10}, "25e-1" is {2, 5}), except that a dotted name keeps all its
// components ("6.10 SP1" -> {6, 10}, "1.2.10" -> {1, 2, 10}). Empty when the name holds
// no number or a negative one.
std::vector<std::string> leadingVersion(std::string_view name);

// <0, 0, >0 like strcmp; missing components count as 0, so "7" equals "7.0".
int compareVersions(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace zu
