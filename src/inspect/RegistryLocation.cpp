/*
 * Splits a catalogue registry text into an optional root, a key path and an optional value name,
 * each step switched on by its own flag.
 */
#include "inspect/RegistryLocation.h"

namespace zu {

namespace {
struct RootToken {
    const char* text;
    RegistryRoot root;
};
// Compared in this order.
constexpr RootToken kRootTokens[] = {
    {"$HKEY_CURRENT_USER", RegistryRoot::CurrentUser},
    {"$HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
};
}  // namespace

RegistryLocation splitRegistryLocation(const std::string& text, bool takeRoot, bool takeValueName) {
    RegistryLocation loc;
    loc.keyPath = text;
    if (takeRoot) {
        const auto slash = text.find('\\');
        if (slash != std::string::npos) {
            const std::string first = text.substr(0, slash);
            for (const RootToken& t : kRootTokens) {
                // The match is exact and case-sensitive; an unknown first segment leaves root
                // empty and stays in keyPath.
                if (first == t.text) {
                    loc.root = t.root;
                    loc.keyPath = text.substr(slash + 1);
                    break;
                }
            }
        }
    }
    if (takeValueName) {
        const auto last = loc.keyPath.rfind('\\');
        // last > 0 keeps "\Folder" whole as the key path; "Software\X\Folder" gives key
        // "Software\X" and value "Folder".
        if (last != std::string::npos && last > 0) {
            loc.valueName = loc.keyPath.substr(last + 1);
            loc.keyPath.resize(last);
        }
    }
    return loc;
}

}  // namespace zu
