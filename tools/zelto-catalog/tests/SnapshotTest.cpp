// snapshot: the evaluation run on a machine through recording ports gives a description
// on which explain reaches the same decisions as on the machine itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Explain.h"
#include "MachineDescription.h"
#include "MachineWriter.h"
#include "Snapshot.h"
#include "state/Ports.h"
#include "TimeZoneRule.h"
#include "common/Strings.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/PortableSystem.h"
#include "platform/portable/PugiXmlDom.h"

namespace zu::tool {
namespace {

// The catalogue the snapshot tests evaluate. It has one product code and four setups. Its one
// required folder is given both as a path and as a registry value under the product's registry
// path. One file carries a component GUID, the subfolder is optional, and the two upload lists are
// read from registry values.
const char* const kCatalogue = R"(<catalog productCode="{11111111-2222-3333-4444-555555555555}" prodId="9">
<setups>
<setup id="1" name="core.msp"/>
<setup id="2" name="help.msi"/>
<setup id="3" name="lib.msp"/>
<setup id="4" name="opt.msi"/>
</setups>
<dirs>
<dir path="C:\Dic" registry="$HKEY_LOCAL_MACHINE\$PRODUCT_REGPATH\Folder" required="1">
<file name="Main.dll" lastmodified="25-12-2004 13:45:00" setup="1"/>
<file name="Same.dll" lastmodified="25-12-2004 13:45:00" setup="4"/>
<file name="Lib.dll" componentGUID="{AAAAAAAA-2222-3333-4444-555555555555}" lastmodified="01-07-2005 10:00:00" setup="3"/>
<file name="Help.chm" lastmodified="25-12-2004 13:45:00" setup="2" mandatory="1"/>
<dir name="Sub" required="0"><file name="x.dll" lastmodified="01-01-2030 00:00:00" setup="4"/></dir>
</dir>
</dirs>
<uploading>
<files reg="$HKEY_CURRENT_USER\$PRODUCT_REGPATH\Reports" defaultdir="$CSIDL_APPDATA\Dic\{Ana|Rui}"/>
<files reg="$HKEY_CURRENT_USER\Software\Velmora\Dic\Long" defaultdir="$CSIDL_APPDATA\Dic"/>
</uploading>
<errors><error id="2"><summary>Falta a pasta.</summary></error></errors>
</catalog>
)";

// Lisbon: winter on UTC, summer on UTC+1; the component's file is written in summer.
// The highest version is 10.0, not the last enumerated; the keys, file and product marked
// "other" are nothing the catalogue leads to.
const char* const kMachine = R"({
  "timeZone": "Europe/Lisbon",
  "appData": "C:\\Users\\ana\\AppData\\Roaming",
  "control": {"productName": "Dic", "productVersion": ""},
  "registry": {
    "HKLM\\Software\\Velmora\\Dic\\2.0": {"Folder": "C:\\Old"},
    "HKLM\\Software\\Velmora\\Dic\\10.0": {"Folder": "D:\\Dic\\", "Count": 7},
    "HKLM\\Software\\Velmora\\Dic\\9.5": {},
    "HKLM\\Software\\Velmora\\Other": {"x": "y"},
    "HKCU\\Software\\Velmora\\Dic\\10.0\\Reports": {"1": "perfil.dat", "bin": {"type": "REG_BINARY", "data": "zz"}, "2": "*.log"},
    "HKCU\\Software\\Velmora\\Dic\\Long": {"1": "a.txt", "big": {"type": "REG_EXPAND_SZ", "bytes": 300}, "2": "b.txt"}
  },
  "files": {
    "D:\\Dic\\Main.dll": {"modified": "2004-12-25 13:44:59", "bytes": 4096},
    "D:\\Dic\\Same.dll": {"modified": "2004-12-25 13:45:00Z"},
    "E:\\Lib\\Lib.dll": {"modified": "2005-07-01 10:00:00"},
    "C:\\Users\\ana\\AppData\\Roaming\\Dic\\Rui\\perfil.dat": {"modified": "2005-02-01 08:00:00", "bytes": 3000},
    "C:\\Users\\ana\\AppData\\Roaming\\Dic\\Rui\\a1.log": {"modified": "2005-02-01 08:00:00", "bytes": 10},
    "C:\\Users\\ana\\AppData\\Roaming\\Dic\\Rui\\a2.log": {"modified": "2005-02-01 08:00:00", "bytes": 0},
    "C:\\Users\\ana\\AppData\\Roaming\\Dic\\a.txt": {"modified": "2005-02-01 08:00:00", "bytes": 5},
    "C:\\Users\\ana\\AppData\\Roaming\\Dic\\b.txt": {"modified": "2005-02-01 08:00:00", "bytes": 5},
    "C:\\Other\\other.txt": {"modified": "2005-02-01 08:00:00"}
  },
  "products": {
    "{11111111-2222-3333-4444-555555555555}": {
      "name": "Dicionário",
      "components": {"{AAAAAAAA-2222-3333-4444-555555555555}": "E:\\Lib\\Lib.dll"}
    },
    "{99999999-2222-3333-4444-555555555555}": {"name": "other"}
  }
})";

// The first product code is installed in kMachine under the same name. The second appears nowhere
// among kMachine's products.
const char* const kProducts = R"(<catalog><products>
<product id="1"><productCode>{11111111-2222-3333-4444-555555555555}</productCode><productNameMSI>Dicionário</productNameMSI></product>
<product id="2"><productCode>{22222222-2222-3333-4444-555555555555}</productCode></product>
</products></catalog>)";

// Passed to writeMachineDescription as the function it takes, so whatever text it hands over comes
// back as is.
std::string identity(const std::string& text) { return text; }

// The description a snapshot of `machine` writes, read back as explain reads it.
MachineDescription snapshotOf(const MachineDescription& machine, const std::string& setups,
                              const std::string& products = {}) {
    // Puts the machine's zone in force before MktimeClock turns local file times into instants.
    // Without it they would be read in the test host's zone.
    applyTimeZone(machine);
    MktimeClock clock;
    // The machine description turned into registry, file and installer ports. Only their addresses
    // reach takeSnapshot, so `described` and every local below must outlive that call.
    const auto described = buildMachine(machine, clock);
    PugiXmlFactory xml;
    BuiltinStrings strings;
    Utf8Locale locale;
    OpenSslDigests digests;
    MachineDescription taken = takeSnapshot({setups, products, machine.control, machine.appData},
                                            {.xml = &xml,
                                             .registry = &described->registry,
                                             .files = &described->files,
                                             .clock = &clock,
                                             .installer = &described->installer,
                                             .strings = &strings,
                                             .locale = &locale,
                                             .digests = &digests});
    // The machine's zone is copied onto the snapshot, so explain reads the recorded file times in
    // the same zone as on the machine.
    taken.timeZone = machine.timeZone;
    // Writing and parsing again checks the description as it would be stored and read back, not
    // only the in-memory result.
    return parseMachineDescription(writeMachineDescription(taken, identity));
}

// Exact, case-sensitive comparison of the whole path.
bool hasFile(const MachineDescription& m, const std::string& path) {
    for (const DescribedFile& f : m.files)
        if (f.path == path) return true;
    return false;
}

// Key paths are compared as recorded. In the snapshot they carry no hive prefix, as the checks
// below show by omitting HKLM.
bool hasKey(const MachineDescription& m, const std::string& path) {
    for (const DescribedKey& k : m.keys)
        if (k.path == path) return true;
    return false;
}

// Each case explains the same catalogue twice, once on the machine and once on the snapshot taken
// from it, and expects byte-equal answers. A difference means the snapshot lost or changed
// something the evaluation reads.
TEST(SnapshotTest, ExplainOnTheSnapshotDecidesAsOnTheMachine) {
    struct Case {
        const char* what;
        std::string catalogue, machine;
    };
    std::string pinned = kMachine;  // a given version: the registry is not searched for one
    // The 20 replaced characters are exactly `"productVersion": ""`. They become the same field
    // holding 10.0.
    pinned.replace(pinned.find(R"("productVersion": "")"), 20, R"("productVersion": "10.0")");
    std::string uninstalled = kMachine;
    // The first `"{11111111` in kMachine is the products entry, because no registry or file path
    // contains it. Putting a 0 after its brace leaves the catalogue's product code unknown to the
    // installer.
    uninstalled.replace(uninstalled.find(R"("{11111111)"), 2, R"("{0)");
    std::string folderless = kMachine;
    // The search text matches only the 10.0 key. Its first 8 characters, the quoted value name
    // "Folder", are renamed, so that key no longer holds a Folder value.
    folderless.replace(folderless.find(R"("Folder": "D:\\Dic\\")"), 8, R"("Elsewhere")");
    const Case cases[] = {
        {"everything", kCatalogue, kMachine},
        {"given version", kCatalogue, pinned},
        {"product not installed", kCatalogue, uninstalled},
        {"folder code", kCatalogue, folderless},
        {"not XML", "<catalog", kMachine},
    };
    for (const Case& c : cases) {
        const MachineDescription machine = parseMachineDescription(c.machine);
        const MachineDescription snapshot = snapshotOf(machine, c.catalogue);
        // Set again before the expected answer is computed, so both evaluations run under the
        // machine's zone.
        applyTimeZone(machine);
        const std::string expected = explainEvaluation(c.catalogue, machine);
        EXPECT_EQ(explainEvaluation(c.catalogue, snapshot), expected) << c.what;
    }
}

TEST(SnapshotTest, HoldsWhatTheCatalogueLeadsToAndNothingElse) {
    const MachineDescription snapshot = snapshotOf(parseMachineDescription(kMachine), kCatalogue);
    EXPECT_EQ(snapshot.appData, "C:\\Users\\ana\\AppData\\Roaming");
    EXPECT_EQ(snapshot.control.productName, "Dic");
    EXPECT_TRUE(hasFile(snapshot, "D:\\Dic\\Main.dll"));
    EXPECT_TRUE(hasFile(snapshot, "C:\\Users\\ana\\AppData\\Roaming\\Dic\\Rui\\a1.log"));  // a wildcard's match
    EXPECT_TRUE(hasFile(snapshot, "E:\\Lib\\Lib.dll"));
    // This file is on the machine, but no catalogue path or registry value leads to it.
    EXPECT_FALSE(hasFile(snapshot, "C:\\Other\\other.txt"));
    EXPECT_TRUE(hasKey(snapshot, "Software\\Velmora\\Dic\\2.0"));  // every version subkey
    EXPECT_FALSE(hasKey(snapshot, "Software\\Velmora\\Other"));
    // A product the installer knows but the catalogue does not name is not recorded.
    EXPECT_EQ(snapshot.products.count("{99999999-2222-3333-4444-555555555555}"), 0u);
    // Each file keeps its instant: Main.dll was written at 13:44:59 in Lisbon's winter (UTC).
    for (const DescribedFile& f : snapshot.files) {
        if (f.path == "D:\\Dic\\Main.dll") {
            // MachineWriterTest pairs this instant with "2004-12-25 13:44:59Z". Lisbon is on UTC
            // in December, so the local 13:44:59 is the same clock time in UTC.
            EXPECT_EQ(f.utc, 1103982299);
        }
    }
}

TEST(SnapshotTest, ProductsCatalogueNotesStatesAndNames) {
    // No setups catalogue is given, only the products one.
    const MachineDescription snapshot = snapshotOf(parseMachineDescription(kMachine), {}, kProducts);
    ASSERT_EQ(snapshot.products.count("{11111111-2222-3333-4444-555555555555}"), 1u);
    const DescribedProduct& product = snapshot.products.at("{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(product.state, 5);
    EXPECT_EQ(product.name, "Dicionário");
    // Named in the products catalogue, but the machine's installer has no such product, so the
    // snapshot holds no entry for it.
    EXPECT_EQ(snapshot.products.count("{22222222-2222-3333-4444-555555555555}"), 0u);  // unknown to the installer
}

TEST(TimeZoneRuleTest, WritesWindowsRulesAsPosixRules) {
    // The expected texts show a ZoneChange's fields as month, week (5 for the last), weekday (0
    // for Sunday), hour, minute and second. For example, {10, 5, 0, 2, 0, 0} is written
    // M10.5.0/2:00:00.
    const ZoneChange lastSundayOctober{10, 5, 0, 2, 0, 0}, lastSundayMarch{3, 5, 0, 1, 0, 0};
    // Each rule holds the bias, standard bias and daylight bias in minutes, then the change to
    // standard time, then the change to daylight time. POSIX offsets keep the bias's sign: 300
    // gives <-05>5, and adding the daylight bias of -60 gives 240, <-04>4. The daylight change is
    // written first. Half-hour biases are written with minutes, as -330 becomes <+0530>-5:30.
    const std::pair<ZoneRule, const char*> cases[] = {
        {{0, 0, -60, lastSundayOctober, lastSundayMarch}, "<+00>0<+01>-1,M3.5.0/1:00:00,M10.5.0/2:00:00"},
        {{-60, 0, -60, {10, 5, 0, 3, 0, 0}, {3, 5, 0, 2, 0, 0}}, "<+01>-1<+02>-2,M3.5.0/2:00:00,M10.5.0/3:00:00"},
        {{300, 0, -60, {11, 1, 0, 2, 0, 0}, {3, 2, 0, 2, 0, 0}}, "<-05>5<-04>4,M3.2.0/2:00:00,M11.1.0/2:00:00"},
        {{-330, 0, 0, {}, {}}, "<+0530>-5:30"},
        {{210, 0, -60, {}, {}}, "<-0330>3:30"},  // no yearly change given: none
    };
    for (const auto& [rule, text] : cases) EXPECT_EQ(posixTimeZone(rule), text);
}

// The rule written for Lisbon reads local times as the zone database does, on both
// sides of both changes.
TEST(TimeZoneRuleTest, LisbonRuleReadsLocalTimesAsTheZoneDatabase) {
    // The same rule as the first case above, given directly.
    const std::string rule = posixTimeZone({0, 0, -60, {10, 5, 0, 2, 0, 0}, {3, 5, 0, 1, 0, 0}});
    // Times on both sides of the spring and autumn changes. Each is outside the hour skipped on 31
    // March and the hour repeated on 27 October. The 2005 summer time matches Lib.dll's in
    // kMachine.
    const CivilTime times[] = {{2024, 1, 15, 12, 0, 0},  {2024, 3, 31, 0, 59, 0}, {2024, 3, 31, 2, 30, 0},
                               {2024, 7, 1, 12, 0, 0},   {2024, 10, 27, 0, 30, 0}, {2024, 10, 27, 2, 30, 0},
                               {2005, 7, 1, 10, 0, 0}};
    // Sets TZ for the whole process. After the second call, Europe/Lisbon stays in force for later
    // tests.
    const auto instantsIn = [&](const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        std::vector<std::optional<std::int64_t>> out;
        // A time with no instant yields nullopt. For the vectors to be equal, it must do so at the
        // same positions in both zones.
        for (const CivilTime& t : times) out.push_back(MktimeClock().toInstant(t));
        return out;
    };
    EXPECT_EQ(instantsIn(rule.c_str()), instantsIn("Europe/Lisbon"));
}

TEST(MachineWriterTest, UtcTextOfInstants) {
    // Covers the epoch and -1, which must fall back to 1969 rather than round toward zero.
    // -11644473600 reaches 1601-01-01. 13574649599 lands on 29 February 2400, a leap day because
    // 2400 divides by 400.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01 00:00:00Z"},
        {1103982299, "2004-12-25 13:44:59Z"},
        {-1, "1969-12-31 23:59:59Z"},
        {-11644473600, "1601-01-01 00:00:00Z"},
        {13574649599, "2400-02-29 23:59:59Z"},
    };
    for (const auto& [instant, text] : cases) EXPECT_EQ(utcText(instant), text) << instant;
}

}  // namespace
}  // namespace zu::tool
