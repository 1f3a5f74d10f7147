// The command-line program's commands over the core, with its quiet dialog and boxes:
// the same evaluation and run as a page gets, exit codes from the run's outcome, progress
// and reasons on the console, no restart and no window.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/QuietDialog.h"
#include "cli/QuietInstaller.h"
#include "cli/RunWatch.h"
#include "cli/SuccessfulAnswers.h"
#include "control/ZeltoUpdateControl.h"
#include "platform/memory/ManualClock.h"
#include "support/TestHttpServer.h"
#include "support/TestPorts.h"
#include "support/ThreadApartment.h"

namespace zu::test {
namespace {

using namespace zu::cli;

const char* const kCatalogue =
    "<catalog prodId=\"77\"><setups>"
    "<setup id=\"1\" name=\"a.msi\" size=\"40Kb\" enable=\"1\" title=\"Dictionary\"/>"
    "<setup id=\"2\" name=\"b.msi\" size=\"1Kb\" enable=\"1\"/>"
    "<setup id=\"3\" name=\"c.msi\" size=\"1Kb\" enable=\"0\"/>"
    "</setups><dirs/><errors/></catalog>";

struct QuietFrontEnd : ::testing::Test {
    ThreadApartment apartment;
    TestPorts world;
    TempFolder folder;
    TestHttpServer server;
    ManualClock clock;
    std::ostringstream out, err;
    QuietDialog dialog{err, clock};
    QuietBoxes boxes;
    RunWatch watch{dialog, boxes, world.strings, err};
    std::unique_ptr<ZeltoUpdateControl> control;

    void SetUp() override {
        // A lab machine: these runs fetch over http with nothing that authenticates them.
        world.policy.settings.allowUnauthenticatedUpdates = true;
        world.update.dialog = &watch.dialog();
        world.update.boxes = &watch.boxes();
        world.http.anyOther = MemoryWeb::Answer{200, {}, kCatalogue};
        server.route("/dl", [](const HttpRequest&) { return HttpResponse::ok(std::string(40000, 'p')); });
        control = std::make_unique<ZeltoUpdateControl>(world.ports());
        control->state().tokens.appDataFolder = folder.path();
    }
    Command update(std::vector<std::int16_t> setups) {
        Command c;
        c.verb = Verb::Update;
        c.catalogUrl = "http://updates.example/setups";
        c.downloadUrl = server.url("/dl?f=");
        c.productName = "Dic";
        c.productVersion = "3.0";
        c.setups = std::move(setups);
        c.allSetups = c.setups.empty();
        c.quiet = true;
        return c;
    }
    int run(const Command& c) { return updateCommand(*control, *world.xml, c, watch, Console{out, err}); }
};

TEST_F(QuietFrontEnd, InstallerResultsBecomeExitCodesWithoutAWindowOrARestart) {
    const struct {
        std::uint32_t aResult, bResult;
        int exit;
        const char* onConsole;
    } cases[] = {
        {0, 0, exitcode::ok, "Instalação concluída."},
        {0, 3010, exitcode::restartNeeded, "a restart completes the installation (not restarted)"},
        {1603, 0, exitcode::installFailed, "Não foi possível fazer a actualização do Dic através do ficheiro a.msi."},
    };
    for (const auto& c : cases) {
        SetUp();
        world.installer.installResults.clear();
        world.installer.installResults[folder.path() + "\\a.msi"] = c.aResult;
        world.installer.installResults[folder.path() + "\\b.msi"] = c.bResult;
        err.str("");
        EXPECT_EQ(run(update({})), c.exit) << c.aResult << "/" << c.bResult;
        EXPECT_NE(err.str().find(c.onConsole), std::string::npos) << err.str();
        EXPECT_EQ(world.restarter.restarts, 0);
        EXPECT_EQ(world.dialog.runs, 0) << "no window";
        EXPECT_TRUE(out.str().empty()) << "update prints no answer";
    }
    // --all took the two enabled setups, not the disabled one.
    for (const auto& r : server.requests()) EXPECT_EQ(r.target.find("c.msi"), std::string::npos);
}

// Unattended, nothing is installed through a chain nothing authenticates: the program
// says which value to set and fetches nothing.
TEST_F(QuietFrontEnd, AnUnauthenticatedChainInstallsNothingUnlessTheMachineAllowsIt) {
    world.policy.settings.allowUnauthenticatedUpdates = false;
    EXPECT_EQ(run(update({})), exitcode::installFailed);
    EXPECT_NE(err.str().find("CatalogKeys"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("AllowUnauthenticatedUpdates=1"), std::string::npos) << err.str();
    EXPECT_TRUE(world.http.requested.empty());
    EXPECT_TRUE(server.requests().empty());

    world.policy.settings.requireSignedPackages = true;
    world.signatures.answer = {SignatureVerdict::trusted, "Velmora", 0};
    err.str("");
    EXPECT_EQ(run(update({1})), exitcode::ok) << err.str();
}

// With the window (no --quiet), a cancel the user confirms ends the run with 1602, and the
// run's boxes still reach the console.
TEST_F(QuietFrontEnd, ACancelConfirmedInTheWindowExitsWith1602) {
    RunWatch windowed{world.dialog, world.boxes, world.strings, err};
    world.update.dialog = &windowed.dialog();
    world.update.boxes = &windowed.boxes();
    control = std::make_unique<ZeltoUpdateControl>(world.ports());
    control->state().tokens.appDataFolder = folder.path();
    world.dialog.pressCancelAt(1, BoxAnswer::Yes);
    Command c = update({});
    c.quiet = false;
    EXPECT_EQ(updateCommand(*control, *world.xml, c, windowed, Console{out, err}), exitcode::cancelled);
    EXPECT_EQ(world.dialog.runs, 1);
    for (const std::string& call : world.installer.calls)
        for (const char* install : {"installProduct(", "applyPatch("})
            EXPECT_NE(call.rfind(install, 0), 0u) << "nothing is installed after the cancel: " << call;
}

TEST_F(QuietFrontEnd, ProgressIsOneLinePerStepAndTheAmountsAFewTimesASecond) {
    for (const auto step : {std::chrono::milliseconds(0), std::chrono::milliseconds(40)}) {
        SetUp();
        clock.step = step;  // a download that takes no time, then one that takes some
        const auto start = clock.time;
        err.str("");
        ASSERT_EQ(run(update({1})), exitcode::ok);
        std::istringstream lines(err.str());
        int amounts = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" Kb") == std::string::npos) continue;
            ++amounts;
        }
        // The first and the last amounts always, others at most four a second.
        const auto elapsed = clock.time - start;
        EXPECT_GE(amounts, 1) << err.str();
        EXPECT_LE(amounts, 2 + static_cast<int>(elapsed.count() / 250)) << err.str();
        EXPECT_NE(err.str().find("Download conclu"), std::string::npos) << err.str();
        // Every run starts with its own heading, nothing left from the run before.
        EXPECT_EQ(err.str().rfind("A transferir", 0), 0u) << err.str();
    }
}

TEST_F(QuietFrontEnd, ASetupThatIsNotOfferedIsRefusedBeforeAnyTransfer) {
    EXPECT_EQ(run(update({3})), exitcode::installFailed);
    EXPECT_NE(err.str().find("setup 3 is not offered"), std::string::npos) << err.str();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(QuietFrontEnd, CheckPrintsTheAnswerAndTellsWhetherAnythingIsOffered) {
    Command check = update({});
    check.verb = Verb::Check;
    EXPECT_EQ(checkCommand(*control, *world.xml, check, Console{out, err}), exitcode::ok);
    // The very text the control answers a page.
    ZeltoUpdateControl page(world.ports());
    page.setProperties(control->properties());
    EXPECT_EQ(out.str(), page.getXmlSetups() + "\n");

    out.str("");
    check.format = OutputFormat::Table;
    EXPECT_EQ(checkCommand(*control, *world.xml, check, Console{out, err}), exitcode::ok);
    EXPECT_EQ(out.str(), "1\ta.msi\t40Kb\tDictionary\n2\tb.msi\t1Kb\t\n");

    // No version given and none installed: message 225, the product is not installed.
    out.str("");
    check.productVersion.clear();
    EXPECT_EQ(checkCommand(*control, *world.xml, check, Console{out, err}), exitcode::notInstalled);
    EXPECT_EQ(err.str(), "message 225: Não está instalada nenhuma versão do Dic no seu computador.\n");
}

// --why: the setups offered, and why each one switched on is held back on this machine, on
// stderr (the answer on stdout is the same); an update cannot choose a held-back setup.
TEST_F(QuietFrontEnd, CheckWhyNamesWhatIsOfferedAndWhyTheRestIsHeldBack) {
    world.http.anyOther = MemoryWeb::Answer{
        200, {},
        "<catalog><setups><setup id=\"1\" name=\"a.msi\" enable=\"1\"/>"
        "<setup id=\"2\" name=\"b.msi\" enable=\"1\" halted=\"1\"/>"
        "<setup id=\"3\" name=\"c.msi\" enable=\"1\" channel=\"beta\"/>"
        "<setup id=\"4\" name=\"d.msi\" enable=\"1\" rollout=\"15.74\" rolloutSalt=\"dic-3.1.msi\"/>"
        "<setup id=\"5\" name=\"e.msi\" enable=\"1\" rollout=\"15.75\" rolloutSalt=\"dic-3.1.msi\"/>"
        "<setup id=\"6\" name=\"f.msi\" enable=\"0\" halted=\"1\"/></setups><dirs/><errors/></catalog>"};
    // This id's bucket for the salt "dic-3.1.msi" is 1574 (Python's hashlib).
    world.policy.id = "{6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F2}";
    Command check = update({});
    check.verb = Verb::Check;
    check.format = OutputFormat::Table;
    check.why = true;
    EXPECT_EQ(checkCommand(*control, *world.xml, check, Console{out, err}), exitcode::ok);
    EXPECT_EQ(out.str(), "1\ta.msi\t\t\n5\te.msi\t\t\n");
    EXPECT_EQ(err.str(), "zeltoupdate check: setup 1 \"a.msi\" offered\n"
                         "zeltoupdate check: setup 5 \"e.msi\" offered\n"
                         "zeltoupdate check: setup 2 \"b.msi\" held back: halted\n"
                         "zeltoupdate check: setup 3 \"c.msi\" held back: channel beta not taken\n"
                         "zeltoupdate check: setup 4 \"d.msi\" held back: rollout: bucket 1574 >= 1574\n");
    EXPECT_EQ(run(update({4})), exitcode::installFailed);
    EXPECT_NE(err.str().find("setup 4 is not offered"), std::string::npos) << err.str();
}

// A detection script tells "current", "not installed" and "could not check" apart: a
// catalogue that cannot be obtained or evaluated is never "nothing offered".
TEST_F(QuietFrontEnd, CheckTellsNothingOfferedFromACatalogueNotObtained) {
    const std::string noneEnabled = "<catalog><setups><setup id=\"1\" name=\"a.msi\"/></setups><dirs/><errors/></catalog>";
    const struct {
        const char* what;
        std::optional<MemoryWeb::Answer> answer;  // none: the server cannot be reached
        int exit;
        const char* reason;                       // on stderr
    } cases[] = {
        {"nothing enabled", MemoryWeb::Answer{200, {}, noneEnabled}, exitcode::noSetups, ""},
        {"a product code not installed",
         MemoryWeb::Answer{200, {}, "<catalog productCode=\"{X}\"><setups/><dirs/><errors/></catalog>"},
         exitcode::failed, "message 226: "},
        {"an HTML page", MemoryWeb::Answer{200, {}, "<html><body>Erro"}, exitcode::failed, "message 226: "},
        {"no errors section", MemoryWeb::Answer{200, {}, "<catalog><setups/><dirs/></catalog>"}, exitcode::failed,
         "message 227: "},
        {"an unreachable server", std::nullopt, exitcode::failed, "zeltoupdate check: "},
    };
    for (const auto& c : cases) {
        world.http.anyOther = c.answer;
        out.str("");
        err.str("");
        Command check = update({});
        check.verb = Verb::Check;
        EXPECT_EQ(checkCommand(*control, *world.xml, check, Console{out, err}), c.exit) << c.what;
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << c.what << ": " << err.str();
    }
}

// The program's own rule: a catalogue answered with another status than 2xx is not
// obtained, even when its body is a well-formed catalogue (a proxy's error page); redirects
// are still followed. A page's control reads the same answer as the catalogue.
TEST_F(QuietFrontEnd, TheProgramTakesOnlyA2xxAnswerAsItsCatalogue) {
    SuccessfulAnswers guarded(world.http);
    PortsBuilder builder = world.builder();
    builder.http = &guarded;
    const Ports programPorts = builder.build();
    const struct {
        int status;
        int exit;
    } cases[] = {{200, exitcode::ok}, {203, exitcode::ok}, {404, exitcode::failed}, {502, exitcode::failed}};
    for (const auto& c : cases) {
        world.http.anyOther = MemoryWeb::Answer{c.status, {}, kCatalogue};
        ZeltoUpdateControl program(programPorts);
        err.str("");
        Command check = update({});
        check.verb = Verb::Check;
        EXPECT_EQ(checkCommand(program, *world.xml, check, Console{out, err}), c.exit) << c.status;
        if (c.exit == exitcode::failed)
            EXPECT_NE(err.str().find("the catalogue answered HTTP " + std::to_string(c.status)), std::string::npos)
                << err.str();
        ZeltoUpdateControl page(world.ports());
        page.setProperties(program.properties());
        EXPECT_NE(page.getXmlSetups().find("a.msi"), std::string::npos) << "a page's control reads the body";
    }
    // A redirect on the way to the catalogue is followed.
    world.http.answers["http://updates.example/moved?productName=Dic&productVersion=3.0"] =
        MemoryWeb::Answer{302, {{"Location", "http://updates.example/setups?productName=Dic&productVersion=3.0"}}, ""};
    world.http.answers["http://updates.example/setups?productName=Dic&productVersion=3.0"] =
        MemoryWeb::Answer{200, {}, kCatalogue};
    ZeltoUpdateControl program(programPorts);
    Command check = update({});
    check.verb = Verb::Check;
    check.catalogUrl = "http://updates.example/moved";
    EXPECT_EQ(checkCommand(program, *world.xml, check, Console{out, err}), exitcode::ok) << err.str();
}

// A quiet run's installer shows no window either: an error of the package (a launch
// condition) would otherwise wait in a box for someone to press OK.
TEST_F(QuietFrontEnd, AQuietRunAsksTheInstallerForNoWindow) {
    QuietInstaller quietInstaller(world.installer);
    PortsBuilder builder = world.builder();
    builder.installer = &quietInstaller;
    const Ports quietPorts = builder.build();
    control = std::make_unique<ZeltoUpdateControl>(quietPorts);
    control->state().tokens.appDataFolder = folder.path();
    EXPECT_EQ(run(update({1})), exitcode::ok) << err.str();
    EXPECT_NE(std::find(world.installer.calls.begin(), world.installer.calls.end(), "setInternalUI(2)"),
              world.installer.calls.end());
    for (const std::string& call : world.installer.calls) EXPECT_NE(call, "setInternalUI(3)");
}

// A failed upload beside a good installation fails the run: the control answers true (the
// installation went on), the program exits 1603.
TEST_F(QuietFrontEnd, AFailedUploadFailsTheRun) {
    const std::string catalogue =
        "<catalog prodId=\"77\"><setups><setup id=\"1\" name=\"a.msi\" size=\"40Kb\" enable=\"1\"/></setups>"
        "<dirs/><errors/><uploading><files reg=\"$HKEY_CURRENT_USER\\Software\\Velmora\\Dic\\Up\" defaultdir=\"" + folder.path() +
        "\"/></uploading></catalog>";
    world.http.anyOther = MemoryWeb::Answer{200, {}, catalogue};
    world.registry.addString(RegistryRoot::CurrentUser, "Software\\Velmora\\Dic\\Up", "f", "perfil.dat");
    world.files->create(folder.path() + "\\perfil.dat")->write("abc", 3);
    server.route("/up", [](const HttpRequest&) {
        HttpResponse r;
        r.status = 500;
        r.reason = "Internal Server Error";
        return r;
    });
    Command c = update({});
    c.uploadUrl = server.url("/up");
    c.allowUploads = true;
    EXPECT_EQ(run(c), exitcode::installFailed);
    EXPECT_NE(err.str().find("Instalação concluída."), std::string::npos) << "installed all the same: " << err.str();
    EXPECT_NE(err.str().find("was not uploaded"), std::string::npos) << err.str();
}

// `run` skips a configured product that is not installed (a product uninstalled that left
// its configuration behind): it says so, and the run's code is that of the others.
TEST_F(QuietFrontEnd, RunSkipsAConfiguredProductThatIsNotInstalled) {
    world.registry.key(RegistryRoot::LocalMachine, "Software\\Velmora\\Dic\\3.0");
    const std::vector<ConfiguredProduct> products = {
        {"Nada", "http://updates.example/setups", server.url("/dl?f="), "", false, ""},
        {"Dic", "http://updates.example/setups", server.url("/dl?f="), "", false, ""},
    };
    auto newControl = [&] {
        auto made = std::make_unique<ZeltoUpdateControl>(world.ports());
        made->state().tokens.appDataFolder = folder.path();
        return made;
    };
    EXPECT_EQ(runCommand(products, newControl, *world.xml, true, watch, Console{out, err}), exitcode::ok) << err.str();
    EXPECT_NE(err.str().find("zeltoupdate run: Nada is skipped: it is not installed"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("zeltoupdate run: Dic: exit 0"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace zu::test
