// explain: the control's own evaluation on a described machine, with the reason for
// each file, folder and setup.
#include <gtest/gtest.h>

#include "Explain.h"
#include "MachineDescription.h"

namespace zu::tool {
namespace {

// Each of the folder's five files leads to a different verdict in the expected report. Main.dll is
// older and needs setup 1. New.dll is up to date. Lib.dll is found through its componentGUID.
// Help.chm is missing and mandatory, so it needs setup 2. Opt.dll is missing and optional. Setup 4
// is named only by files that need nothing, so it stays off. Setup 3 is switched on by enable="1"
// alone, and its SERIAL value comes back masked as "***".
const char* const kCatalogue = R"(<catalog productCode="{11111111-2222-3333-4444-555555555555}">
<setups>
<setup id="1" name="core.msp"/>
<setup id="2" name="help.msi" version="3.1"/>
<setup id="3" name="extra.msi" enable="1" args="ADDLOCAL=Main SERIAL=segredo"/>
<setup id="4" name="other.msi"/>
</setups>
<dirs>
<dir path="C:\Dic" registry="$HKEY_LOCAL_MACHINE\$PRODUCT_REGPATH\Folder" required="1">
<file name="Main.dll" lastmodified="25-12-2004 13:45:00" setup="1"/>
<file name="New.dll" lastmodified="25-12-2004 13:45:00" setup="4"/>
<file name="Lib.dll" componentGUID="{AAAAAAAA-2222-3333-4444-555555555555}" lastmodified="25-12-2004 13:45:00" setup="4"/>
<file name="Help.chm" lastmodified="25-12-2004 13:45:00" setup="2" mandatory="1"/>
<file name="Opt.dll" lastmodified="25-12-2004 13:45:00" setup="4"/>
</dir>
</dirs>
<errors><error id="2"><summary>Falta a pasta.</summary></error></errors>
</catalog>
)";

// In winter Lisbon is on UTC, so the local times below are also UTC.
const char* const kMachine = R"({
  "timeZone": "Europe/Lisbon",
  "appData": "C:\\Users\\ana\\AppData\\Roaming",
  "control": {"productName": "Dic", "productVersion": "3.0"},
  "registry": {
    "HKEY_LOCAL_MACHINE\\Software\\Velmora\\Dic\\3.0": {"Folder": "D:\\Dic\\"}
  },
  "files": {
    "D:\\Dic\\Main.dll": {"modified": "2004-12-25 13:44:59", "bytes": 4096},
    "D:\\Dic\\New.dll": {"modified": "2004-12-25 13:45:00Z"},
    "E:\\Lib\\Lib.dll": {"modified": "2005-01-02 09:00:00"}
  },
  "products": {
    "{11111111-2222-3333-4444-555555555555}": {
      "state": 5,
      "components": {"{AAAAAAAA-2222-3333-4444-555555555555}": "E:\\Lib\\Lib.dll"}
    }
  }
})";

// The three calls must run in this order: the time zone comes from the parsed description, and it
// is applied before the evaluation compares file times with the catalogue's lastmodified values.
std::string explain(const std::string& catalogue, const std::string& machineJson) {
    const MachineDescription machine = parseMachineDescription(machineJson);
    applyTimeZone(machine);
    return explainEvaluation(catalogue, machine);
}

// Main.dll was written at 13:44:59, one second before the catalogue's 13:45:00, so it is older and
// switches setup 1 on. New.dll is given with a trailing Z at exactly 13:45:00 and counts as up to
// date. "C:\Dic" is missing and required (code 2), so the folder is taken from its registry value
// "D:\Dic\".
TEST(ExplainTest, TellsWhyEachSetupIsOfferedOrNot) {
    // The expected text also fixes how each offered setup is run and judged. The .msp gets the
    // reinstall command line. help.msi, which has a version, gets it only when its product is
    // installed, and that version 3.1 is compared on three fields. extra.msi uses its own args.
    EXPECT_EQ(explain(kCatalogue, kMachine),
              "version 3.0 (given as productVersion)\n"
              "request http://catalog.invalid/setups?productName=Dic&productVersion=3.0\n"
              "product {11111111-2222-3333-4444-555555555555}: installation state 5 (installed)\n"
              "folder 1 by its path \"C:\\Dic\": 2 (a required folder is missing)\n"
              "  folder \"C:\\Dic\" is missing, required: code 2\n"
              "folder 1 by its registry location \"D:\\Dic\": 0 (acceptable)\n"
              "  D:\\Dic\\Main.dll: older (written 25-12-2004 13:44:59, catalogue 25-12-2004 13:45:00): setup 1 switched on\n"
              "  D:\\Dic\\New.dll: up to date (written 25-12-2004 13:45:00, catalogue 25-12-2004 13:45:00)\n"
              "  D:\\Dic\\Lib.dll: up to date (written 02-01-2005 09:00:00, catalogue 25-12-2004 13:45:00) "
              "[found through its component at E:\\Lib\\Lib.dll]\n"
              "  D:\\Dic\\Help.chm: missing and mandatory: setup 2 switched on\n"
              "  D:\\Dic\\Opt.dll: missing, optional: entry dropped\n"
              "answer: 3 setup(s) offered\n"
              "  offered 1 \"core.msp\": D:\\Dic\\Main.dll is older than the catalogue\n"
              "    installed with the command line \"REINSTALL=ALL REINSTALLMODE=vomus\"\n"
              "    counted as installed when the installer answers success\n"
              "  offered 2 \"help.msi\": D:\\Dic\\Help.chm is missing and mandatory\n"
              "    installed with the command line \"REINSTALL=ALL REINSTALLMODE=vomus\" when the package's product "
              "is installed (an update of it), else \"\" (a new product or a major upgrade)\n"
              "    counted as installed when the installer answers success and the package's product is then "
              "installed, reporting version 3.1 (compared on its first three fields)\n"
              "  offered 3 \"extra.msi\": enable=\"1\" in the catalogue\n"
              "    installed with the command line \"ADDLOCAL=Main SERIAL=***\"\n"
              "    counted as installed when the installer answers success and the package's product is then "
              "installed\n"
              "  not offered 4: no file needs it and the catalogue does not enable it\n");
}

// The last line of the report for machines that end the evaluation early.
TEST(ExplainTest, NamesTheAnswerThatEndsTheEvaluation) {
    // Each case pairs a catalogue and a machine that end the evaluation early with a fragment the
    // report must contain.
    struct Case {
        const char* what;
        std::string catalogue, machine, ending;
    };
    // The product is present but the description has no registry values and no files, so the
    // folder is found neither at its path nor at its registry location.
    const std::string noFolder = R"({"timeZone": "Europe/Lisbon", "control": {"productName": "Dic", "productVersion": "3.0"},
        "products": {"{11111111-2222-3333-4444-555555555555}": {}}})";
    // The searched text starts with Main.dll's date attribute. 35 characters are 13 for
    // lastmodified=, 21 for the quoted time and 1 for the space, so only setup="1" remains.
    // Main.dll exists on the machine, so the file is found without a date.
    std::string noDate = kCatalogue;
    noDate.replace(noDate.find(R"(lastmodified="25-12-2004 13:45:00" setup="1")"), 35, "");
    // In the first case, a machine without productVersion yields message 225. In the second, the
    // product code is absent from products. In the third, "<catalog>" is never closed.
    const Case cases[] = {
        {"no installed version", kCatalogue, R"({"control": {"productName": "Dic"}})",
         "answer: message 225 \"Não está instalada nenhuma versão do Dic no seu computador.\"\n"
         "  because no version subkey under the product key\n"},
        {"product not installed", kCatalogue, R"({"control": {"productName": "Dic", "productVersion": "3.0"}})",
         "  because product {11111111-2222-3333-4444-555555555555} is not installed\n"},
        {"not XML", "<catalog>", kMachine, "  because the catalogue is not well-formed XML\n"},
        {"found file without date", noDate, kMachine, "answer: message 227"},
        {"no folder by either name", kCatalogue, noFolder,
         "answer: folder code 2; no setup is offered; the server's description:\n"
         "  <error id=\"2\"><summary>Falta a pasta.</summary></error>\n"},
    };
    // The check uses find rather than equality, so the report may hold any lines before the
    // expected ending.
    for (const Case& c : cases) {
        const std::string report = explain(c.catalogue, c.machine);
        EXPECT_NE(report.find(c.ending), std::string::npos) << c.what << "\n" << report;
    }
}

// The machine's id, policy and moment come from the description: each setup switched on but
// not meant for this machine is named with the reason.
TEST(ExplainTest, NamesWhySetupsAreHeldBackOnTheMachine) {
    // Every setup is switched on, and only setup 1 reaches the machine. The rollout threshold is
    // the percentage times 100: bucket 1574 is below 1575 for 15.75 but not below 1574 for 15.74.
    // Setup 5 starts at 10%, and two whole days at 10 per day give 30%, that is 3000, which bucket
    // 3974 exceeds. Setup 6 starts one second after "now".
    const std::string catalogue = R"(<catalog><setups>
<setup id="1" name="a.msi" enable="1" rollout="15.75" rolloutSalt="dic-3.1.msi"/>
<setup id="2" name="b.msi" enable="1" rollout="15.74" rolloutSalt="dic-3.1.msi"/>
<setup id="3" name="c.msi" enable="1" channel="beta"/>
<setup id="4" name="d.msi" enable="1" version="4.0"/>
<setup id="5" name="e.msi" enable="1" rollout="10" rolloutPerDay="10" rolloutStart="2025-03-08T12:00:00Z"/>
<setup id="6" name="f.msi" enable="1" rollout="100" rolloutStart="2025-03-10T12:00:01Z"/>
</setups><dirs/><errors/></catalog>)";
    // This id's buckets (Python's hashlib): 1574 for "dic-3.1.msi", 3974 for "e.msi" (at 30%
    // after two whole days).
    const std::string machine = R"({"control": {"productName": "Dic", "productVersion": "3.0"},
        "installId": "{6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F2}", "now": "2025-03-10T12:00:00Z",
        "policy": {"channels": ["alpha"], "updateRing": "", "pins": {"DIC": "3."}}})";
    // Setup 3's channel beta is not among the policy's channels. Setup 4's version 4.0 meets the
    // pin "3.", which is keyed "DIC" while the product is "Dic".
    const std::string report = explain(catalogue, machine);
    // Only the text from "answer: " on is examined, and its first line must count exactly one
    // offered setup.
    const std::string answer = report.substr(report.find("answer: "));
    EXPECT_EQ(answer.substr(0, answer.find('\n')), "answer: 1 setup(s) offered") << report;
    // Each held-back line must appear in the report, and each names the rule and the values that
    // stopped the setup.
    for (const char* line : {"  offered 1 \"a.msi\": enable=\"1\" in the catalogue\n",
                             "  not offered 2: held back on this machine: rollout: bucket 1574 >= 1574\n",
                             "  not offered 3: held back on this machine: channel beta not taken\n",
                             "  not offered 4: held back on this machine: pinned to 3.\n",
                             "  not offered 5: held back on this machine: rollout: bucket 3974 >= 3000\n",
                             "  not offered 6: held back on this machine: rollout: starts 2025-03-10T12:00:01Z\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << report;
}

// A malformed description must throw runtime_error, and the message must hold the dotted path of
// the faulty member. Two cases are file times: a day-first time and a missing "modified". Two are
// raw text: a description cut short reports "text", and a "now" without the T and Z form reports
// "machine.now". The rest are value types: an unknown registry value type, a numeric channel and a
// numeric pin.
TEST(MachineDescriptionTest, FaultsNameTheMember) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"registry": {"HKEY_CLASSES_ROOT\\X": {}}})", "registry.HKEY_CLASSES_ROOT\\X"},
        {R"({"files": {"C:\\a": {"modified": "25-12-2004 13:45:00"}}})", "files.C:\\a"},
        {R"({"files": {"C:\\a": {}}})", "files.C:\\a"},
        {R"({"registry": {"HKLM\\K": {"v": {"type": "REG_FOO"}}}})", "registry.HKLM\\K.v"},
        {R"({"files": )", "text"},
        {R"({"now": "2025-03-10 12:00:00"})", "machine.now"},
        {R"({"policy": {"channels": [1]}})", "policy.channels"},
        {R"({"policy": {"pins": {"Dic": 3}}})", "policy.pins.Dic"},
    };
    // ADD_FAILURE marks any description that parses without throwing. An exception of another type
    // escapes the catch and fails the test.
    for (const auto& [json, member] : cases) {
        try {
            parseMachineDescription(json);
            ADD_FAILURE() << json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(member), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zu::tool
