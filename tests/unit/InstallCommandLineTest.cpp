// How an installer command line is shown in a log or a report: names kept, secrets masked.
#include <gtest/gtest.h>

#include "update/InstallCommandLine.h"

namespace zu {
namespace {

TEST(InstallCommandLine, OnlyTheInstallersOwnPropertiesKeepTheirValues) {
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"REINSTALL=ALL REINSTALLMODE=vomus", "REINSTALL=ALL REINSTALLMODE=vomus"},
        {"PASSWORD=segredo ADDLOCAL=Main,Extra", "PASSWORD=*** ADDLOCAL=Main,Extra"},
        {"KEY=\"a b c\" TARGETDIR=\"C:\\Program Files\\Dic\"", "KEY=*** TARGETDIR=\"C:\\Program Files\\Dic\""},
        {"KEY=\"say \"\"hi\"\" there\" REMOVE=ALL", "KEY=*** REMOVE=ALL"},
        {"  reboot=ReallySuppress\tSERIAL=123  ", "reboot=ReallySuppress SERIAL=***"},
        {"/qn secret", "*** ***"},
        {"=x", "***"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(maskedCommandLine(c.given), c.shown) << c.given;
}

}  // namespace
}  // namespace zu
