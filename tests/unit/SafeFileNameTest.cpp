// Which setup names may become a file in the download folder.
#include <gtest/gtest.h>

#include <string>

#include "update/SafeFileName.h"

namespace zu {
namespace {

// Names that pass may be written into the download folder; each case below pairs a name with the
// answer isPlainFileName must give.
TEST(SafeFileName, PlainNamesOnly) {
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"upd1.msp", true},
        {"Setup Contas 2.0.msi", true},
        {"nul1.msi", true},
        {"con.msi.msi", false},
        {"CONSOLE.msi", true},
        {"com10.msi", true},
        {"LPT0.msi", true},
        {"...msi", true},
        {"", false},
        {".", false},
        {"..", false},
        {"..\\evil.msi", false},
        {"x/evil.msi", false},
        {"C:evil.msi", false},
        {"a*.msi", false},
        {"a?.msi", false},
        {"a|b.msi", false},
        {"a\"b.msi", false},
        {"a<b>.msi", false},
        {"NUL", false},
        {"nul", false},
        {"Nul.msi", false},
        {"nul .msi", false},
        {"CON", false},
        {"prn.txt", false},
        {"aux.tar.gz", false},
        {"COM1", false},
        {"com9.msi", false},
        {"LPT1", false},
        {"lpt9.msp", false},
        {"COM\xB9.msi", false},  // superscript one, as code page 1252 writes it
        {"lpt\xB3", false},
        {"COM\xC2\xB2.msi", false},  // superscript two in UTF-8
        {"CONIN$.msi", false},
        {"conout$", false},
        {"CoNoUt$.tar.gz", false},
        {"conin$ .msi", false},
        {"CONIN.msi", true},
        {"CONIN$x.msi", true},
        {"a$.msi", true},
        {"COM\xB9x.msi", true},
        {"COM\xBC.msi", true},
        {"a.msi.", false},
        {"a.msi ", false},
        {"a\tb.msi", false},
        {std::string("a\0b.msi", 7), false},
        {"a\x1F.msi", false},
        {"a\x7F.msi", false},
    };
    // Device names are refused in any case, alone, before any extension or before a space ahead of
    // one, while COM and LPT count only with 1 to 9 or the superscript digits; empty and dot
    // names, separators, drive colons, wildcards, a trailing dot or space and control bytes are
    // refused too. The brackets make a trailing space or tab visible in a failure.
    for (const auto& c : cases) EXPECT_EQ(isPlainFileName(c.name), c.plain) << "[" << c.name << "]";
}

}  // namespace
}  // namespace zu
