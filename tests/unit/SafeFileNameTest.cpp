// Setup file names: only names that Windows stores as written, inside the download folder.
#include <gtest/gtest.h>

#include "update/SafeFileName.h"

namespace zu {
namespace {

TEST(SafeSetupFileName, RefusesPathsDevicesAndNamesWindowsAlters) {
    const std::pair<const char*, bool> cases[] = {
        {"upd1.msp", true},     {"Dic 3.0.msi", true}, {"console.msi", true}, {"COM10.msi", true},
        {"LPT0.msi", true},     {"", false},           {".", false},          {"..", false},
        {"a\\b.msi", false},    {"a/b.msi", false},    {"C:b.msi", false},    {"NUL", false},
        {"con.msi", false},     {"Aux.tar.gz", false}, {"COM1.msp", false},   {"lpt9", false},
        {"upd.msi.", false},    {"upd.msi ", false},   {"upd\t.msi", false},  {"upd?.msi", false},
        {"a<b>.msi", false},    {"a|b.msi", false},    {"a\"b.msi", false},   {"a*.msi", false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(isSafeSetupFileName(name), safe) << '"' << name << '"';
}

}  // namespace
}  // namespace zu
