// How an installer command line is shown in a log or a report: names kept, secrets masked.
#include <gtest/gtest.h>

#include "update/InstallCommandLine.h"

namespace zu {
namespace {

// Keys such as REINSTALL, REINSTALLMODE, ADDLOCAL, TARGETDIR, REMOVE and a lowercase reboot keep
// their values, while PASSWORD, KEY and SERIAL become "***". A quoted value, even with doubled
// quotes inside, counts as one token. Leading and trailing blanks are dropped and a tab becomes
// one space. Tokens with no "=" ("/qn", "secret") or no key ("=x") are masked whole.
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
    // Streaming the given text makes a failure name the case that broke.
    for (const auto& c : cases) EXPECT_EQ(maskedCommandLine(c.given), c.shown) << c.given;
}

// Names come back in the order given and as written ("patch" stays lowercase). INSTALLDIR=x,
// APPFOLDER=y and the rest are named even though their values look like nothing. A bare switch
// such as "/i" is named as a whole token, while a quoted "NOME=Ana Rui" is not named.
TEST(InstallCommandLine, PropertiesThatPointAtFilesOrFoldersAreNamed) {
    using Names = std::vector<std::string>;
    const struct {
        const char* args;
        Names named;
    } cases[] = {
        {"", {}},
        {"REINSTALL=ALL REINSTALLMODE=vomus ADDLOCAL=Main,Extra REBOOT=ReallySuppress", {}},
        {"LICENCA=ABC-123 \"NOME=Ana Rui\"", {}},
        {"TRANSFORMS=1046.mst", {"TRANSFORMS"}},
        {"patch=upd.msp", {"patch"}},
        {"MSIPATCHREMOVE={11111111-2222-3333-4444-555555555555}", {"MSIPATCHREMOVE"}},
        {"TARGETDIR=C:\\Ataque", {"TARGETDIR"}},
        {"INSTALLDIR=x APPFOLDER=y DATAPATH=z INSTALLLOCATION=w", {"INSTALLDIR", "APPFOLDER", "DATAPATH", "INSTALLLOCATION"}},
        {"CONFIG=\\\\servidor\\partilha\\a.ini", {"CONFIG"}},
        {"FONTE=http://outro/a", {"FONTE"}},
        {"DESTINO=\"D:/dados\" REINSTALL=ALL", {"DESTINO"}},
        {"/i", {"/i"}},
    };
    for (const auto& c : cases) EXPECT_EQ(fileProperties(c.args), c.named) << c.args;
}

}  // namespace
}  // namespace zu
