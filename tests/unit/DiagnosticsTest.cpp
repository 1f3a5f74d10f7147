// The support log's lines: their form, addresses without credentials, nothing composed
// while the log is off, and the decisions of the evaluation and the installer runner.
#include <gtest/gtest.h>

#include "common/Diagnostics.h"
#include "common/StringIds.h"
#include "common/Text.h"
#include "control/ZeltoUpdateControl.h"
#include "platform/memory/ManualClock.h"
#include "fakes/MemoryDiagnosticLog.h"
#include "fakes/RecordingSink.h"
#include "support/TestHttpServer.h"
#include "support/TestPorts.h"
#include "update/InstallerRunner.h"

namespace zu {
namespace {

using Texts = std::vector<std::string>;

TEST(Diagnostics, AddressesLoseTheirCredentialsOnly) {
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"http://ana:segredo@srv/cat.asp?productName=Dic", "http://srv/cat.asp?productName=Dic"},
        {"https://ana@srv:8443/p", "https://srv:8443/p"},
        {"http://ana:p@ss@srv/", "http://srv/"},  // the last "@" of the authority ends it
        {"http://ana:segredo@srv", "http://srv"},
        {"http://srv/x?mail=a@b&token=t", "http://srv/x?mail=a@b&token=t"},  // the query is kept
        {"http://srv/a@b/c", "http://srv/a@b/c"},
        {"ana:segredo@srv/cat.asp", "srv/cat.asp"},  // no scheme
        {"GET http://a:b@h1/x -> error, then https://c:d@h2/y", "GET http://h1/x -> error, then https://h2/y"},
        {"file \"C:\\Users\\ana@corp\\a.dll\" missing", "file \"C:\\Users\\ana@corp\\a.dll\" missing"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(withoutCredentials(c.text), c.logged) << c.text;
}

TEST(Diagnostics, TimestampsAreUtcWithMilliseconds) {
    const struct {
        std::int64_t millis;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782400123, "2000-02-29T00:00:00.123Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {1765559944123, "2025-12-12T17:19:04.123Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(utcTimestamp(c.millis), c.text) << c.millis;
}

TEST(Diagnostics, OneLinePerEventAndNothingComposedWhenOff) {
    test::MemoryDiagnosticLog log;
    Diagnostics(&log).write("http", "GET http://u:p@srv/a\r\nsecond part");
    EXPECT_EQ(log.lines, Texts{"2025-12-12T17:19:04.123Z [http] GET http://srv/a  second part"});

    log.on = false;
    int composed = 0;
    for (const Diagnostics& off : {Diagnostics(&log), Diagnostics(), Diagnostics(nullptr)}) {
        EXPECT_FALSE(off.enabled());
        off.note("http", [&] { return decimal(++composed); });
    }
    EXPECT_EQ(composed, 0);
    EXPECT_EQ(log.lines.size(), 1u);
}

struct EvaluationLogTest : ::testing::Test {
    test::TestPorts world;
    test::TempFolder temp;
    test::MemoryDiagnosticLog log;

    ZeltoUpdateControl control() {
        Ports ports = world.ports();
        ports.log = &log;
        return ZeltoUpdateControl(ports);
    }
};

TEST_F(EvaluationLogTest, DecisionsAndTheCatalogueRequestAreLogged) {
    ZeltoUpdateControl zu = control();
    ControlProperties props;
    props.productName = "Dic";
    props.productVersion = "3.0";
    props.catalogURL = "http://ana:segredo@srv/cat.asp";
    zu.setProperties(props);
    // The credentials go to the server apart from the address asked for.
    world.http.bodies["http://srv/cat.asp?productName=Dic&productVersion=3.0"] =
        "<catalog><setups><setup id=\"8\"/></setups><dirs><dir path=\"" + temp.path() +
        "\"><f name=\"Absent.dll\" mandatory=\"1\" setup=\"8\"/></dir>"
        "<dir path=\"" + temp.path() + "\\Gone\" required=\"1\"/></dirs><errors/></catalog>";

    zu.getXmlSetups();

    EXPECT_EQ(log.texts("http"), Texts{"GET http://srv/cat.asp?productName=Dic&productVersion=3.0 -> answered 200, " +
                                       decimal(static_cast<std::int64_t>(world.http.bodies.begin()->second.size())) +
                                       " bytes"});
    const Texts evaluation = log.texts("evaluation");
    ASSERT_GE(evaluation.size(), 4u);
    EXPECT_EQ(evaluation[0], "version 3.0 (given by the page)");
    EXPECT_EQ(evaluation[1], "file \"" + temp.path() + "\\Absent.dll\": missing, mandatory, setup 8");
    EXPECT_EQ(evaluation[2], "dir 1 by its path \"" + temp.path() + "\": code 0");
    EXPECT_TRUE(log.mentions("folder \"" + temp.path() + "\\Gone\" missing, required")) << evaluation.back();
    EXPECT_FALSE(log.mentions("segredo"));
    // Each evaluation ends with its answer (here the server's description of the missing folder).
    EXPECT_EQ(evaluation.back(), "answered the server's description of error 2");
}

// A catalogue answered with an error status is logged with that status, so that a 404 is
// not read as a catalogue that is not well-formed.
TEST_F(EvaluationLogTest, ACatalogueAnswerIsLoggedWithItsStatus) {
    ZeltoUpdateControl zu = control();
    zu.setProperty(&ControlProperties::productName, std::string("Dic"));
    zu.setProperty(&ControlProperties::productVersion, std::string("3.0"));
    zu.setProperty(&ControlProperties::catalogURL, std::string("http://srv/cat.asp"));
    world.http.anyOther = MemoryWeb::Answer{404, {}, "<html>Not Found</html>"};
    zu.getXmlSetups();
    EXPECT_EQ(log.texts("http"),
              Texts{"GET http://srv/cat.asp?productName=Dic&productVersion=3.0 -> answered 404, 22 bytes"});
}

TEST_F(EvaluationLogTest, TheMessageAnsweredAndWhyAreLogged) {
    ZeltoUpdateControl zu = control();
    zu.setProperty(&ControlProperties::productName, std::string("Dic"));  // no version installed

    zu.getXmlSetups();

    EXPECT_EQ(log.texts("evaluation"), Texts{"answered message " + decimal(sid::noInstalledVersion) +
                                             ": no version subkey under the product key"});
    EXPECT_TRUE(log.texts("http").empty());  // nothing was asked of the server
}

// "Done, but still old": the installer answered success, yet a file the catalogue found
// older still is; the log says so (the run's result stays the installer's).
TEST_F(EvaluationLogTest, AnInstallationThatLeavesAFileOldIsWarnedAbout) {
    test::TestHttpServer server;
    server.route("/dl", [](const test::HttpRequest&) { return test::HttpResponse::ok("pacote"); });
    world.files->create(temp.path() + "\\Dic.exe")->write("old", 3);
    world.http.anyOther = MemoryWeb::Answer{
        200, {},
        "<catalog><setups><setup id=\"1\" name=\"a.msi\"/></setups><dirs><dir path=\"" + temp.path() +
            "\"><file name=\"Dic.exe\" lastmodified=\"01-01-2100 00:00:00\" setup=\"1\"/></dir></dirs><errors/></catalog>"};
    ZeltoUpdateControl zu = control();
    ControlProperties props;
    props.productName = "Dic";
    props.productVersion = "3.0";
    props.catalogURL = "http://srv/cat.asp";
    props.downloadURL = server.url("/dl?f=");
    zu.setProperties(props);
    zu.state().tokens.appDataFolder = temp.path();
    zu.getXmlSetups();
    EXPECT_TRUE(log.mentions("[evaluation] answered the catalogue evaluated: 1 setup(s) offered: 1 a.msi"));
    zu.addSetup(1);
    EXPECT_TRUE(zu.update());
    EXPECT_TRUE(log.mentions("warning: setup a.msi installed, but \"" + temp.path() +
                             "\\Dic.exe\" is still older than the catalogue"))
        << ::testing::PrintToString(log.lines);
}

TEST(InstallerLog, EveryCallAndItsCodeWithoutTheArguments) {
    MemoryInstaller installer;
    BuiltinStrings strings;
    ManualClock clock;
    test::RecordingSink sink;
    test::MemoryDiagnosticLog log;
    installer.installSequences["C:\\t\\a.msi"] = {1618, 1618};
    installer.installResults["C:\\t\\a.msi"] = 1603;
    // The package's own reason (a launch condition's text), kept only while the log is on.
    installer.installMessages["C:\\t\\a.msi"] = {"O Dic 2 tem de estar instalado."};
    InstallerRunner runner(installer, strings, &clock, Diagnostics(&log));
    bool cancelled = false, restart = false;
    std::string message;

    EXPECT_EQ(runner.Run("C:\\t\\a.msi", "PASSWORD=segredo", cancelled, restart, message, sink), 1603u);
    EXPECT_EQ(runner.Run("C:\\t\\notes.txt", "", cancelled, restart, message, sink), msiresult::patchOpenFailed);

    EXPECT_EQ(log.texts("installer"), (Texts{"install C:\\t\\a.msi -> 1618 (another installation in progress)",
                                             "install C:\\t\\a.msi -> 1618 (another installation in progress)",
                                             "install C:\\t\\a.msi -> 1603",
                                             "C:\\t\\a.msi: the installer says: O Dic 2 tem de estar instalado.",
                                             "no installer call for C:\\t\\notes.txt -> 1636"}));
    EXPECT_FALSE(log.mentions("segredo"));
}

}  // namespace
}  // namespace zu
