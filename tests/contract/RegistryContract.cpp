// The registry port's rows, run on every registry of the side (Win32 under Wine) and on
// the in-memory one: each arranges keys and values under a scratch key and reads them
// back through the port with the probes' buffer limits.
#include <gtest/gtest.h>

#include <functional>

#include "common/PathTokens.h"
#include "inspect/RegistryLocation.h"
#include "inspect/RegistryProbes.h"
#include "support/MachinesUnderContract.h"
#include "support/SidePorts.h"

namespace zu::test {
namespace {

// Registry type codes the rows store, which then come back as the number in the type field of
// firstValue's "name|type|data" answer, such as "Folder|2|..." or "N|4|...".
constexpr std::uint32_t kRegExpandSz = 2;  // REG_EXPAND_SZ
constexpr std::uint32_t kRegDword = 4;     // REG_DWORD

// Registry text is stored with its terminating zero, so the rows append it themselves. A row that
// wants text without its zero passes the bare string to store instead.
std::string withZero(const std::string& text) { return text + '\0'; }

// The first value of `path` as "name|type|data", or "none".
std::string firstValue(RegistryUnderContract& r, const std::string& path, std::uint32_t nameChars = valueNameChars,
                       std::uint32_t dataBytes = valueDataBytes) {
    // Opens under the current user, relative to the scratch root, so every row reads only keys its
    // own arrange built there. `path` starts with a backslash so that it joins the root.
    const auto key = r.registry().open(RegistryRoot::CurrentUser, r.root() + path);
    if (!key) return "no key";
    // Only index 0 is read, since each row stores at most one value under its key. The name and
    // data limits are the buffer sizes the port is given. A value that does not fit them comes
    // back empty, which reads as "none".
    const auto v = key->value(0, nameChars, dataBytes);
    if (!v) return "none";
    // The type is written in decimal and the data as raw bytes, so zeros inside the data reach the
    // compared string. The expandable-text row's answer ends with its zero.
    return v->name + "|" + std::to_string(v->type) + "|" + v->data;
}

// The subkeys of `path`: their count, then each name, "-" for one that does not fit.
std::string subkeys(RegistryUnderContract& r, const std::string& path, std::uint32_t nameChars) {
    const auto key = r.registry().open(RegistryRoot::CurrentUser, r.root() + path);
    if (!key) return "no key";
    // A count that cannot be read ("no count") is kept apart from a count of zero, which prints as
    // "0".
    const auto count = key->subkeyCount();
    if (!count) return "no count";
    std::string out = std::to_string(*count);
    // The loop reads one index past the count, so every answer ends with the name past the last
    // subkey. The rows expect "-" there: three subkeys give four names.
    for (std::uint32_t i = 0; i <= *count; ++i) out += " " + key->subkeyName(i, nameChars).value_or("-");
    return out;
}

// One row of the contract. `arrange` builds keys under the scratch root, `read` turns them back
// into text, and that text must equal `expected` on every registry. `what` names the row.
struct Row {
    const char* what;
    std::function<void(RegistryUnderContract&)> arrange;
    std::function<std::string(RegistryUnderContract&)> read;
    std::string expected;
};

// Sizes at the edges of the probes' buffers. A value name of 255 characters fits and 256 does not.
// Data of 255 characters plus its zero fits in 256 bytes, while 256 characters does not. A subkey
// name of 64 characters is tried against buffers of 65 and 64.
const std::string k64(64, 'n'), k255(255, 'n'), k256(256, 'n'), d255(255, 'd'), d256(256, 'd');

// The table is built once as a function-local static and then shared by every registry the
// contract runs on.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"a value name of 255 characters fits the probes' buffer",
         [](auto& r) { r.store(r.root() + "\\V", k255, regSz, withZero("x")); },
         [](auto& r) { return firstValue(r, "\\V"); }, k255 + "|1|x"},
        {"a value name of 256 characters does not",
         [](auto& r) { r.store(r.root() + "\\V", k256, regSz, withZero("x")); },
         [](auto& r) { return firstValue(r, "\\V"); }, "none"},
        {"a text of 255 characters and its zero fits 256 bytes",
         [](auto& r) { r.store(r.root() + "\\V", "T", regSz, withZero(d255)); },
         [](auto& r) { return firstValue(r, "\\V"); }, "T|1|" + d255},
        {"a text of 256 characters and its zero does not",
         [](auto& r) { r.store(r.root() + "\\V", "T", regSz, withZero(d256)); },
         [](auto& r) { return firstValue(r, "\\V"); }, "none"},
        {"a text stored without its zero is read whole",
         [](auto& r) { r.store(r.root() + "\\V", "Raw", regSz, "abc"); },
         [](auto& r) { return firstValue(r, "\\V"); }, "Raw|1|abc"},
        {"a text stored with zeros inside is read up to the first",
         [](auto& r) { r.store(r.root() + "\\V", "Raw", regSz, std::string("ab\0cd\0", 6)); },
         [](auto& r) { return firstValue(r, "\\V"); }, "Raw|1|ab"},
        {"an expandable text comes back byte for byte, its zero included",
         [](auto& r) { r.store(r.root() + "\\V", "Folder", kRegExpandSz, withZero("%TEMP%")); },
         [](auto& r) { return firstValue(r, "\\V"); }, "Folder|2|" + withZero("%TEMP%")},
        {"a location whose value is met first as REG_EXPAND_SZ reads as nothing",
         [](auto& r) { r.store(r.root() + "\\V", "Folder", kRegExpandSz, withZero("C:\\Dic")); },
         [](auto& r) {
             PathTokens tokens;
             const auto locale = makeSideLocale();
             // The location reader gets the same registry through a path in the
             // "$HKEY_CURRENT_USER\" form, with the value name last. The brackets make an empty
             // answer visible as "[]".
             return "[" + readRegistryLocation(r.registry(), tokens, *locale,
                                               "$HKEY_CURRENT_USER\\" + r.root() + "\\V\\Folder") + "]";
         },
         "[]"},
        {"a number's four bytes", [](auto& r) { r.store(r.root() + "\\V", "N", kRegDword, std::string("\7\0\0\0", 4)); },
         [](auto& r) { return firstValue(r, "\\V"); }, "N|4|" + std::string("\7\0\0\0", 4)},
        {"a data buffer one byte short of the stored bytes",
         [](auto& r) { r.store(r.root() + "\\V", "T", regSz, withZero("abc")); },
         [](auto& r) { return firstValue(r, "\\V", valueNameChars, 3); }, "none"},
        {"subkeys in the registry's order, each name with its zero in the buffer",
         [](auto& r) {
             // The subkey names are 5, 4 and 7 characters long. A 6-character buffer holds a name
             // plus its zero only up to 5 characters, so Alpha and Beta fit and Epsilon gives "-".
             // The index past the end gives the final "-".
             for (const char* name : {"Alpha", "Beta", "Epsilon"}) r.key(r.root() + "\\S\\" + name);
         },
         [](auto& r) { return subkeys(r, "\\S", 6); }, "3 Alpha Beta - -"},
        {"a subkey name of 64 characters fits 65 with its zero, not 64",
         [](auto& r) { r.key(r.root() + "\\S\\" + k64); },
         [](auto& r) { return subkeys(r, "\\S", 65) + "|" + subkeys(r, "\\S", 64); },
         "1 " + k64 + " -|1 - -"},
        {"a missing key", [](auto& r) { r.key(r.root() + "\\Here"); },
         [](auto& r) { return firstValue(r, "\\Absent") + "|" + firstValue(r, "\\Here\\Absent"); }, "no key|no key"},
        {"a key is found whatever the case of its path",
         [](auto& r) { r.store(r.root() + "\\Mixed\\Case", "T", regSz, withZero("v")); },
         [](auto& r) { return firstValue(r, "\\MIXED\\case"); }, "T|1|v"},
        {"a key without values", [](auto& r) { r.key(r.root() + "\\Empty"); },
         [](auto& r) { return firstValue(r, "\\Empty") + "|" + subkeys(r, "\\Empty", 256); }, "none|0 -"},
    };
    return table;
}

TEST(RegistryContract, EveryRegistryAnswersEveryRowAlike) {
    // The filter accepts every row for every registry, so no row is skipped on any side.
    runContractRows(registriesUnderContract(), rows(), [](const Row&, const RegistryUnderContract&) { return true; });
}

}  // namespace
}  // namespace zu::test
