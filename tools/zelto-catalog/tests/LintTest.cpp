// lint: each fault of a catalogue is reported on the line that holds it, and nothing
// else is reported for a catalogue that has only that fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CatalogLint.h"
#include "platform/portable/PortableSystem.h"

namespace zu::tool {
namespace {

// A clean setups catalogue, one construct per line; cases replace one line.
const std::vector<std::string> kSetups = {
    R"(<catalog productCode="{6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F2}">)",          // 1
    R"(<setups>)",                                                                 // 2
    R"(<setup id="1" name="a.msi" size="1Kb" args="REINSTALL=ALL REINSTALLMODE=vomus"/>)",  // 3
    R"(</setups>)",                                                                // 4
    R"(<dirs>)",                                                                   // 5
    R"(<dir path="C:\App" registry="$HKEY_LOCAL_MACHINE\$PRODUCT_REGPATH\Dir">)",  // 6
    R"(<file name="A.dll" lastmodified="25-12-2004 13:45:00" setup="1"/>)",        // 7
    R"(</dir>)",                                                                   // 8
    R"(</dirs>)",                                                                  // 9
    R"(<uploading><files reg="$HKEY_CURRENT_USER\Software\Dic" defaultdir="$CSIDL_APPDATA\Dic\{A|B}"/></uploading>)",  // 10
    R"(<errors/>)",                                                                // 11
    R"(</catalog>)",                                                               // 12
};

std::string withLine(const std::vector<std::string>& lines, int line, const std::string& replacement) {
    std::string text;
    for (int i = 1; i <= static_cast<int>(lines.size()); ++i)
        text += (i == line ? replacement : lines[static_cast<std::size_t>(i - 1)]) + "\n";
    return text;
}

struct Case {
    const char* what;
    int replacedLine;
    std::string replacement;
    int flaggedLine;
    const char* fragment;  // part of the message expected there
};

// Renders each problem as "line: message", or "line w: message" for a warning, one per line. An
// empty result means no problems at all, which several tests compare against directly.
std::string describe(const Problems& problems) {
    std::string text;
    for (const Problem& p : problems) text += std::to_string(p.line) + (p.warning ? " w: " : ": ") + p.message + "\n";
    return text;
}

// Warnings are skipped. Every error must sit on flaggedLine, so an error on any other line fails
// the case. At least one error must contain the fragment, and further errors on the same line are
// accepted.
void expectOnlyError(const Problems& problems, const Case& c) {
    int matching = 0;
    for (const Problem& p : problems) {
        if (p.warning) continue;
        EXPECT_EQ(p.line, c.flaggedLine) << c.what << "\n" << describe(problems);
        if (p.message.find(c.fragment) != std::string::npos) ++matching;
    }
    EXPECT_GE(matching, 1) << c.what << ": no error with \"" << c.fragment << "\"\n" << describe(problems);
}

// The fixture's clock is passed to every lintCatalog call.
struct LintTest : ::testing::Test {
    MktimeClock clock;
};

TEST_F(LintTest, TheBaseCataloguesAreClean) {
    EXPECT_EQ(describe(lintCatalog(withLine(kSetups, 0, ""), std::nullopt, clock)), "");
}

TEST_F(LintTest, EachBrokenSetupsCatalogueIsFlaggedAtItsLine) {
    const std::string nested = [] {
        std::string open, close;
        for (int i = 0; i < 64; ++i) open += R"(<dir name="d">)", close += "</dir>";
        return open + "\n" + close;  // below the top-level dir of line 6: levels 2 to 65 on line 7
    }();
    const std::vector<Case> cases = {
        {"unclosed element", 8, "", 9, "well-formed"},
        {"id with a leading zero", 3, R"(<setup id="1" name="a.msi"/><setup id="02" name="b.msi"/>)", 3, "id"},
        {"id beyond 16 bits", 3, R"(<setup id="1" name="a.msi"/><setup id="40000" name="b.msi"/>)", 3, "id"},
        {"size without Kb", 3, R"(<setup id="1" name="a.msi" size="1500"/>)", 3, "size"},
        {"short sha256", 3, R"(<setup id="1" name="a.msi" sha256="abc"/>)", 3, "sha256"},
        {"bytes not decimal", 3, R"(<setup id="1" name="a.msi" bytes="12a"/>)", 3, "bytes"},
        {"enable not 0 or 1", 3, R"(<setup id="1" name="a.msi" enable="true"/>)", 3, "enable"},
        {"rollout over 100", 3, R"(<setup id="1" name="a.msi" rollout="150"/>)", 3, "rollout"},
        {"rollout with three decimals", 3, R"(<setup id="1" name="a.msi" rollout="12.345"/>)", 3, "rollout"},
        {"rollout per day as a sign", 3, R"(<setup id="1" name="a.msi" rolloutPerDay="+5" rolloutStart="2025-03-01T08:00:00Z"/>)", 3, "rolloutPerDay"},
        {"rollout start in local form", 3, R"(<setup id="1" name="a.msi" rolloutStart="2025-03-01 08:00:00"/>)", 3, "rolloutStart"},
        {"rollout start on no day", 3, R"(<setup id="1" name="a.msi" rolloutStart="2025-02-30T08:00:00Z"/>)", 3, "is no moment"},
        {"halted not 0 or 1", 3, R"(<setup id="1" name="a.msi" halted="yes"/>)", 3, "halted"},
        {"empty channel", 3, R"(<setup id="1" name="a.msi" channel=""/>)", 3, "channel"},
        {"version not a version", 3, R"(<setup id="1" name="a.msi" args="A=1" version="2.x"/>)", 3, "version"},
        {"version field above 65535", 3, R"(<setup id="1" name="a.msi" args="A=1" version="2.70000"/>)", 3,
         "above 65535"},
        {"console device name", 3, R"(<setup id="1" name="CONOUT$.msi"/>)", 3, "not a plain Windows file name"},
        {"duplicate id", 3, "<setup id=\"1\" name=\"a.msi\"/>\n<setup id=\"1\" name=\"b.msi\"/>", 4, "already used on line 3"},
        {"device name", 3, R"(<setup id="1" name="COM1.msi"/>)", 3, "not a plain Windows file name"},
        {"trailing dot", 3, R"(<setup id="1" name="a.msi."/>)", 3, "not a plain Windows file name"},
        {"path in a name", 3, R"(<setup id="1" name="..\a.msi"/>)", 3, "not a plain Windows file name"},
        {"misspelt attribute", 7, R"(<file name="A.dll" lastmodifed="25-12-2004 13:45:00"/>)", 7, "lastmodifed"},
        {"file without name", 7, R"(<file lastmodified="25-12-2004 13:45:00"/>)", 7, "name"},
        {"any element without name", 7, R"(<entry lastmodified="25-12-2004 13:45:00"/>)", 7, "without name"},
        {"setup that does not exist", 7, R"(<file name="A.dll" lastmodified="25-12-2004 13:45:00" setup="9"/>)", 7, "names no setup"},
        {"year-first date", 7, R"(<file name="A.dll" lastmodified="2004-12-25 13:45:00"/>)", 7, "outside 1970 to 3000"},
        {"two-digit year", 7, R"(<file name="A.dll" lastmodified="25-12-04 13:45:00"/>)", 7, "year 4"},
        {"date without time", 7, R"(<file name="A.dll" lastmodified="25-12-2004"/>)", 7, "is not day-month-year"},
        {"unknown token", 10, R"(<uploading><files reg="$HKEY_CURRENT_USER\D" defaultdir="$CSIDL_LOCAL_APPDATA\D"/></uploading>)", 10, "unknown token $CSIDL_LOCAL_APPDATA"},
        {"token in lower case", 10, R"(<uploading><files reg="$HKEY_CURRENT_USER\D" defaultdir="$csidl_appdata\D"/></uploading>)", 10, "case-sensitive"},
        {"root token inside a key", 10, R"(<uploading><files reg="Software\$HKEY_CURRENT_USER\D" defaultdir="C:\D"/></uploading>)", 10, "first segment"},
        {"token in a folder path", 6, R"(<dir path="$CSIDL_APPDATA\App">)", 6, "not expanded"},
        {"registry folder without root", 6, R"(<dir registry="Software\Dic\Dir">)", 6, "names no root"},
        {"braces reversed", 10, R"(<uploading><files reg="$HKEY_CURRENT_USER\D" defaultdir="C:\}A|B{"/></uploading>)", 10, "no folder is probed"},
        {"alternatives too long", 10, "<uploading><files reg=\"K\" defaultdir=\"C:\\{" + std::string(200, 'a') + "}\"/></uploading>", 10, "at most 199"},
        {"files without defaultdir", 10, R"(<uploading><files reg="$HKEY_CURRENT_USER\D"/></uploading>)", 10, "defaultdir"},
        {"error id no code reaches", 11, R"(<errors><error id="3"/></errors>)", 11, "never selected"},
        {"no errors section", 11, "", 1, "no <errors>"},
        {"second setups section", 11, "<errors/><setups/>", 11, "second <setups>"},
        {"nesting beyond the bound", 7, nested, 7, "nested 65 deep"},
    };
    // Each case is linted on a fresh text, with no options, so only its own change can cause an
    // error.
    for (const Case& c : cases) expectOnlyError(lintCatalog(withLine(kSetups, c.replacedLine, c.replacement), std::nullopt, clock), c);
}

TEST_F(LintTest, WarningsDoNotCountAsErrors) {
    // A date that mktime carries over (31 April) and an error that no required file can select.
    auto lines = kSetups;
    lines[6] = R"(<file name="A.dll" lastmodified="31-04-2005 10:00:00"/>)";
    lines[10] = R"(<errors><error id="1"/></errors>)";
    const Problems problems = lintCatalog(withLine(lines, 0, ""), std::nullopt, clock);
    ASSERT_EQ(problems.size(), 2u) << describe(problems);
    EXPECT_TRUE(problems[0].warning && problems[1].warning) << describe(problems);
    EXPECT_FALSE(hasErrors(problems));
}

// Staged setups that widen to nobody: a ramp without its start, a rollout of 0 that never
// moves. A staged, halted or channelled setup is otherwise clean.
TEST_F(LintTest, StagedSetupsThatReachNoMachineAreWarned) {
    // found is compared whole, so each expected warning must be the only problem. A rollout of 0
    // with a start, a daily ramp and a salt widens and is clean. A channel, halted="1" and a
    // two-decimal rollout of 12.5 are accepted together; three decimals are an error in the
    // earlier cases.
    const struct {
        const char* setup;
        const char* found;  // "" for nothing
    } cases[] = {
        {R"(<setup id="1" name="a.msi" rollout="5" rolloutPerDay="10"/>)", "3 w: rolloutPerDay without rolloutStart widens nothing\n"},
        {R"(<setup id="1" name="a.msi" rollout="0"/>)", "3 w: rollout 0 without rolloutStart and rolloutPerDay: offered to no "
                                                         "machine but those of the early ring\n"},
        {R"(<setup id="1" name="a.msi" rollout="0" rolloutPerDay="5" rolloutStart="2025-03-01T08:00:00Z" rolloutSalt="s"/>)", ""},
        {R"(<setup id="1" name="a.msi" channel="beta" halted="1" rollout="12.5"/>)", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(lintCatalog(withLine(kSetups, 3, c.setup), std::nullopt, clock)), c.found);
}

// A package left without arguments gets the command line the control chooses, as the
// release guide recommends: nothing to warn about (explain says which one). Setups that
// are never run are named.
TEST_F(LintTest, SetupsWithoutArgumentsSayWhichCommandLineTheControlUses) {
    // An .msi with or without args and an .msp without args are all clean. A name holding neither
    // ".msp" nor ".msi" gets no command line and is warned as never installed, with code 1636.
    const struct {
        const char* setup;
        const char* warning;  // empty: none
    } cases[] = {
        {R"(<setup id="1" name="a.msi"/>)", ""},
        {R"(<setup id="1" name="a.msi" args="ADDLOCAL=ALL"/>)", ""},
        {R"(<setup id="1" name="a.msp"/>)", ""},
        {R"(<setup id="1" name="setup.exe"/>)",
         "3 w: setup \"setup.exe\" is never installed: its command line is none: the name holds neither \".msp\" "
         "nor \".msi\", so the file is not run and the setup fails with code 1636\n"},
    };
    // The comparison is of the whole describe output, so the named warning must be the only
    // problem and an empty string means none.
    for (const auto& c : cases) EXPECT_EQ(describe(lintCatalog(withLine(kSetups, 3, c.setup), std::nullopt, clock)), c.warning);
}

// Where the control judges a setup by the installer's code alone, or can never confirm the
// version it brings, lint says so.
TEST_F(LintTest, SetupsSayHowTheirSuccessIsJudged) {
    const std::string withoutProduct = R"(<catalog>)";
    const struct {
        const char* catalogLine;
        const char* setup;
        const char* problem;  // empty: none
    } cases[] = {
        {kSetups[0].c_str(), R"(<setup id="1" name="a.msi" args="ADDLOCAL=ALL" version="2.1"/>)", ""},
        {kSetups[0].c_str(), R"(<setup id="1" name="a.msp" version="2.1"/>)", ""},
        {kSetups[0].c_str(), R"(<setup id="1" name="a.msi" args="REMOVE=ALL"/>)",
         "3 w: setup \"a.msi\" is counted as installed by the installer's code alone: its args remove or advertise "
         "the product\n"},
        {kSetups[0].c_str(), R"(<setup id="1" name="a.msi" args="ADVERTISE=ALL" version="2.1"/>)",
         "3 w: setup \"a.msi\" is counted as installed by the installer's code alone: its args remove or advertise "
         "the product (its version 2.1 is not checked)\n"},
        {withoutProduct.c_str(), R"(<setup id="1" name="a.msp" version="2.1"/>)",
         "3: setup \"a.msp\" is counted as installed never: it brings version 2.1, and a patch's product is known "
         "only from productCode on <catalog>, which is missing\n"},
    };
    for (const auto& c : cases) {
        auto lines = kSetups;
        lines[0] = c.catalogLine;
        EXPECT_EQ(describe(lintCatalog(withLine(lines, 3, c.setup), std::nullopt, clock)), c.problem) << c.setup;
    }
}

// Risks of a published catalogue: a setup without a digest (a warning of a site's lint, an
// error with --strict) and a release time still to come (the update is offered again
// after every installation).
TEST_F(LintTest, PublishedRisksAreWarnedAndStrictMakesAMissingDigestAnError) {
    // now2026 is 1767225600 seconds, and 01-01-2030 00:00:00 is 1893456000 in UTC, so that time is
    // still to come. 1900000000 is later than it, so the same line is not warned.
    const std::string noDigest = R"(<setup id="1" name="a.msi" args="ADDLOCAL=ALL"/>)";
    const std::string future = R"(<file name="A.dll" lastmodified="01-01-2030 00:00:00" setup="1"/>)";
    const std::int64_t now2026 = 1767225600;  // 2026-01-01
    // The brace lists fill LintOptions in order, as the cases use them: the moment to compare
    // with, then a published switch that makes a missing sha256 a warning, then a strict switch
    // that makes it an error.
    const struct {
        const char* what;
        int line;
        std::string text;
        LintOptions options;
        const char* found;  // "" for nothing
    } cases[] = {
        {"no digest, a catalogue being written", 3, noDigest, {}, ""},
        {"no digest, published", 3, noDigest, {std::nullopt, true, false}, "3 w: setup \"a.msi\" has no sha256"},
        {"no digest, strict", 3, noDigest, {std::nullopt, false, true}, "3: setup \"a.msi\" has no sha256"},
        {"a release time to come", 7, future, {now2026, false, false}, "7 w: lastmodified \"01-01-2030 00:00:00\" is in the future"},
        {"a release time past", 7, future, {1900000000, false, false}, ""},
    };
    // An empty found means the output must be empty. Otherwise the expected text must be a prefix
    // (rfind at position 0), and further lines may follow it.
    for (const auto& c : cases) {
        const std::string found = describe(lintCatalog(withLine(kSetups, c.line, c.text), std::nullopt, clock, c.options));
        if (*c.found == '\0')
            EXPECT_EQ(found, "") << c.what;
        else
            EXPECT_EQ(found.rfind(c.found, 0), 0u) << c.what << ":\n" << found;
    }
}

// Products catalogues carry their data in child elements rather than attributes. The clean base is
// checked first, so each case's error can only come from its replaced line.
TEST_F(LintTest, EachBrokenProductsCatalogueIsFlaggedAtItsLine) {
    const std::vector<std::string> products = {
        "<catalog>",                                                          // 1
        "<products>",                                                         // 2
        "<product>",                                                          // 3
        "<productCode>{6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F2}</productCode>",  // 4
        "<productNameMSI>Dic</productNameMSI>",                               // 5
        "</product>",                                                         // 6
        "</products>",                                                        // 7
        "</catalog>",                                                         // 8
    };
    EXPECT_EQ(describe(lintCatalog(withLine(products, 0, ""), std::nullopt, clock)), "");
    // The product code must be braced and have no blanks. The name must not be empty. A second
    // productCode inside the same product is reported on its own line.
    const std::vector<Case> cases = {
        {"code without braces", 4, "<productCode>6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F2</productCode>", 4, "productCode"},
        {"code with blanks", 4, "<productCode> {6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F2}</productCode>", 4, "productCode"},
        {"empty name", 5, "<productNameMSI/>", 5, "productNameMSI"},
        {"second code", 5, "<productCode>{6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F3}</productCode>", 5, "examines the product twice"},
    };
    // Uses the same rule as the setups catalogue: every error on the flagged line, at least one
    // holding the fragment.
    for (const Case& c : cases) expectOnlyError(lintCatalog(withLine(products, c.replacedLine, c.replacement), std::nullopt, clock), c);
}

}  // namespace
}  // namespace zu::tool
