/*
 * Builds the message a ComError carries from its code and an optional description.
 */
#include "common/ComError.h"

#include <cstdio>

namespace zu {

std::string hexCode(HResult code) {
    char hex[16];
    // The code is always eight upper-case hex digits, so 5 prints as "0x00000005".
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return hex;
}

namespace {
std::string describe(HResult code, const std::string& what) {
    // With no description the message is the code alone. Otherwise it is "what (0x...)".
    return what.empty() ? hexCode(code) : what + " (" + hexCode(code) + ")";
}
}  // namespace

// The numeric code is kept apart from the text, so callers read it through code().
ComError::ComError(HResult code, const std::string& what)
    : std::runtime_error(describe(code, what)), code_(code) {}

}  // namespace zu
