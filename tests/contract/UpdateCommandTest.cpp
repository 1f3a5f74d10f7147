// Update end to end in the core: chosen setups into work entries, the upload addresses,
// the modal run with the scripted dialog over real transfers, and the returned result.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/ControlVersion.h"
#include "fakes/MemoryDiagnosticLog.h"
#include "state/ControlState.h"
#include "support/TestHttpServer.h"
#include "support/TestPorts.h"
#include "support/ThreadApartment.h"
#include "update/UpdateCommand.h"

namespace zu::test {
namespace {

// Each test gets fresh ports, a fresh temporary folder and a fresh HTTP server. The state's
// application-data folder points at that temporary folder, so downloaded setups land there, as the
// localPath checks show.
struct UpdateCommand : ::testing::Test {
    ThreadApartment apartment;
    TestPorts world;
    TempFolder folder;
    TestHttpServer server;
    ControlState state;

    // The download address ends in "?f=". The core appends the file name and then "&codProduto="
    // with the product id, so a.msp under id 77 is asked for as "/dl?f=a.msp&codProduto=77". The
    // route echoes the target in its body, which makes each package's contents depend on its name.
    void SetUp() override {
        state.tokens.appDataFolder = folder.path();
        state.productId = "77";
        state.workingProductName = "ProdutoX";
        state.props.downloadURL = server.url("/dl?f=");
        server.route("/dl", [](const HttpRequest& r) { return HttpResponse::ok("package of " + r.target); });
    }
    // Wraps the fragment in catalog/setups and points state.setups at that node, the node the run
    // looks chosen ids up in.
    void loadSetups(const std::string& setupsXml) {
        state.catalogDocument = world.xml->createDocument();
        ASSERT_TRUE(state.catalogDocument.loadXML("<catalog><setups>" + setupsXml + "</setups></catalog>"));
        state.setups = state.catalogDocument.selectSingleNode("catalog/setups");
    }
    bool update() { return runUpdate(state, world.ports()); }
    // Turns a thrown ComError into its code. hr::ok means the run threw nothing, whether it
    // returned true or false.
    HResult failureOf() {
        try {
            update();
        } catch (const ComError& e) {
            return e.code();
        }
        return hr::ok;
    }
};

TEST_F(UpdateCommand, ChosenSetupsAreDownloadedAndInstalledInOrder) {
    // The sizes are written as "1200Kb" and " 300 Kb", yet they parse to 1200 and 300, so blanks
    // around the number and its unit are accepted. Only setup 2 carries args.
    loadSetups("<setup id='2' name='b.msi' size='1200Kb' args='X=1'/><setup id='4' name='a.msp' size=' 300 Kb'/>");
    // The chosen order, 4 then 2, decides both the download order and the install order; catalogue
    // order does not. a.msp is requested and installed first.
    state.chosenSetups = {4, 2};

    EXPECT_TRUE(update());

    ASSERT_EQ(state.setupItems.size(), 2u);
    const SetupItem& a = state.setupItems.at(0);
    EXPECT_EQ(a.fileName, "a.msp");
    EXPECT_EQ(a.localPath, folder.path() + "\\a.msp");
    EXPECT_EQ(a.sizeKb, 300);
    EXPECT_EQ(a.url, server.url("/dl?f=a.msp&codProduto=77"));
    EXPECT_EQ(state.setupItems.at(1).sizeKb, 1200);
    EXPECT_EQ(state.setupItems.at(1).args, "X=1");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/dl?f=a.msp&codProduto=77");
    EXPECT_EQ(requests[1].target, "/dl?f=b.msi&codProduto=77");
    // Each installation is preceded by setInternalUI(3). The patch gets the fixed "REINSTALL=ALL
    // REINSTALLMODE=vomus" line. The package with args gets its own args instead.
    EXPECT_EQ(world.installer.calls,
              (std::vector<std::string>{"setInternalUI(3)",
                                        "applyPatch(" + a.localPath + ", REINSTALL=ALL REINSTALLMODE=vomus)",
                                        "setInternalUI(3)", "installProduct(" + folder.path() + "\\b.msi, X=1)"}));
    // After a good run, control 209 holds the download text, control 211 holds the installation
    // text, control 2 reads "Fechar", and the dialog ends with 1.
    EXPECT_EQ(world.dialog.text(209), "Download concluído.");
    EXPECT_EQ(world.dialog.text(211), "Instalação concluída.");
    EXPECT_EQ(world.dialog.text(2), "Fechar");
    EXPECT_EQ(world.dialog.endResult, 1);

    // A second run starts from a fresh setup list.
    state.chosenSetups = {2};
    // setupItems is rebuilt on each run rather than added to, so one chosen setup gives one entry.
    EXPECT_TRUE(update());
    EXPECT_EQ(state.setupItems.size(), 1u);
}

TEST_F(UpdateCommand, FailedDownloadMakesUpdateReturnFalse) {
    // This route replaces the one from SetUp, so every download gets a not-found answer.
    server.route("/dl", [](const HttpRequest&) { return HttpResponse::notFound(); });
    loadSetups("<setup id='1' name='a.msi' size='10Kb'/>");
    state.chosenSetups = {1};
    EXPECT_FALSE(update());
    // The failed download puts the failure text on the download line, and the installer is never
    // called.
    EXPECT_EQ(world.dialog.text(209), "Instalação não efectuada.");
    EXPECT_EQ(world.dialog.text(2), "Fechar");
    EXPECT_TRUE(world.installer.calls.empty());
}

TEST_F(UpdateCommand, ConfirmedCancelDuringDownloadEndsTheDialogAndReturnsFalse) {
    server.route("/dl", [](const HttpRequest&) {
        // 400 bytes at 5 ms each make about 2000 ms of transfer, enough pumps for the cancel
        // planned at pump 3 to land mid-download.
        HttpResponse r = HttpResponse::ok(std::string(400, 'z'));
        r.trickleMsPerByte = 5;  // two seconds of paced reports
        return r;
    });
    loadSetups("<setup id='1' name='a.msi' size='1Kb'/>");
    state.chosenSetups = {1};
    // At the third pump the user presses cancel and answers Yes to the one question asked. The
    // dialog then ends with 2, and the run returns false before any installation.
    world.dialog.pressCancelAt(3, BoxAnswer::Yes);
    EXPECT_FALSE(update());
    EXPECT_EQ(world.dialog.endResult, 2);
    EXPECT_EQ(world.dialog.questions.size(), 1u);
    EXPECT_TRUE(world.installer.calls.empty());
}

// Without a usable display the dialog cannot come up: nothing runs, and the page is not
// told that all went well.
TEST_F(UpdateCommand, ADialogThatCannotBeShownRunsNothingAndFails) {
    loadSetups("<setup id='1' name='a.msi' size='1Kb'/>");
    state.chosenSetups = {1};
    world.dialog.failToShow = 0x80070578;  // ERROR_INVALID_WINDOW_HANDLE
    MemoryDiagnosticLog log;
    // Copies the ports and swaps in a memory log, so the log can be read after the run.
    Ports ports = world.ports();
    ports.log = &log;

    EXPECT_FALSE(runUpdate(state, ports));

    // The dialog fails before any transfer starts, so no request reaches the server.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(world.installer.calls.empty());
    EXPECT_TRUE(log.mentions("the progress dialog could not be shown: error 0x80070578"));
    EXPECT_TRUE(log.mentions("Update ended: false"));
}

// The support log tells the whole run: who started it, what was chosen, how each setup
// was run (secrets masked) and how it ended.
TEST_F(UpdateCommand, TheSupportLogTellsTheWholeRun) {
    // The PASSWORD argument must appear masked as "***" in the log, while ADDLOCAL=ALL is kept as
    // it stands.
    loadSetups("<setup id='3' name='a.msi' size='1Kb' args='PASSWORD=segredo ADDLOCAL=ALL'/>"
               "<setup id='4' name='b.msp' size='1Kb'/>");
    state.chosenSetups = {3, 4};
    TestPorts ports;
    // The page address carries a query token. The log's first line names only the origin, so the
    // token must never reach the log.
    ports.site.url = server.url("/pagina.html?token=abc");
    ports.policy.settings.allowedOrigins = std::vector<std::string>{server.url("")};
    MemoryDiagnosticLog log;
    Ports p = ports.ports();
    p.log = &log;

    EXPECT_TRUE(runUpdate(state, p));

    const auto lines = log.texts("update");
    ASSERT_EQ(lines.size(), 4u);
    const std::string origin = server.url("");
    // The origin is the server root with any trailing "/" dropped. The chosen setups are listed as
    // "id name" pairs, joined by ", ".
    EXPECT_EQ(lines[0], "Update started: control " + std::string(controlVersion()) + ", " +
                            origin.substr(0, origin.size() - (origin.back() == '/' ? 1 : 0)) +
                            ", setups 3 a.msi, 4 b.msp");
    EXPECT_EQ(lines[1], "setup a.msi: command line \"PASSWORD=*** ADDLOCAL=ALL\"");
    EXPECT_EQ(lines[2], "setup b.msp: command line \"REINSTALL=ALL REINSTALLMODE=vomus\"");
    EXPECT_EQ(lines[3], "Update ended: true");
    EXPECT_FALSE(log.mentions("segredo"));
    EXPECT_FALSE(log.mentions("token=abc"));
}

// A setup whose name is neither a patch nor a package is fetched like any other; the setup
// phase installs the entries before it and stops there with 1636.
TEST_F(UpdateCommand, ASetupThatIsNoPackageFailsInTheSetupPhase) {
    // setup.exe is neither a patch nor a package. All three are still downloaded, but the setup
    // phase stops at setup.exe, so b.msi is never installed.
    loadSetups("<setup id='1' name='a.msi' size='1Kb'/><setup id='2' name='setup.exe' size='1Kb'/>"
               "<setup id='3' name='b.msi' size='1Kb'/>");
    state.chosenSetups = {1, 2, 3};

    EXPECT_FALSE(update());

    EXPECT_EQ(server.requests().size(), 3u);
    // a.msi has no args, so it gets the fixed REINSTALL line. The second setInternalUI(3) belongs
    // to setup.exe, which then fails with 1636 and gets no installation call.
    EXPECT_EQ(world.installer.calls, (std::vector<std::string>{"setInternalUI(3)",
                                                               "installProduct(" + folder.path() + "\\a.msi, " +
                                                                   "REINSTALL=ALL REINSTALLMODE=vomus)",
                                                               "setInternalUI(3)"}));
    ASSERT_EQ(world.boxes.shown.size(), 1u);
    EXPECT_EQ(world.boxes.shown[0].caption, "Erro");
    EXPECT_EQ(world.boxes.shown[0].text,
              "Não foi possível fazer a actualização do ProdutoX através do ficheiro setup.exe. O pacote de "
              "actualização não pôde ser aberto ou executado. Para mais informações contacte a Velmora.\n\nCódigo "
              "de erro: 1636.");
    EXPECT_EQ(world.dialog.text(211), "Instalação não efectuada.");
    // setup.exe is removed after its failure. b.msi stays on disk because the phase stopped before
    // it.
    EXPECT_FALSE(world.files->findFirst(folder.path() + "\\setup.exe"));  // never run: not kept
    EXPECT_TRUE(world.files->findFirst(folder.path() + "\\b.msi"));
}

// Addresses with blanks work as the platform sends them, from a host with no page and from
// a page on the list: the blank goes out escaped.
TEST_F(UpdateCommand, AddressesWithBlanksAreSentEscaped) {
    // The route is registered under the escaped path, so only a request whose blank went out as
    // %20 gets the package.
    server.route("/Zelto%20Update/", [](const HttpRequest&) { return HttpResponse::ok("package"); });
    // Both passes share the fixture's state and server. `before` marks where this pass's requests
    // begin, and each pass must add exactly one upload request and one download request.
    for (const bool fromPage : {false, true}) {
        SCOPED_TRACE(fromPage ? "an allowed page" : "no page");
        TestPorts ports;
        if (fromPage) {
            ports.site.url = server.url("/index.html");
            ports.policy.settings.allowedOrigins = std::vector<std::string>{server.url("")};
        }
        state.props.downloadURL = server.url("/Zelto Update/dl?f=");
        state.props.uploadURL = server.url("/Zelto Update/up");
        state.props.allowUploads = true;
        auto item = std::make_unique<UploadItem>();
        item->localPath = folder.writeFile("dados.txt", "abc");
        item->sizeKb = 1;
        // A fresh upload item is added on each pass. Tried items leave the list, as the upload
        // test shows, so each pass starts with exactly one.
        state.uploadItems.append(std::move(item));
        loadSetups("<setup id='1' name='a.msi' size='1Kb'/>");
        state.chosenSetups = {1};
        const std::size_t before = server.requests().size();

        EXPECT_TRUE(runUpdate(state, ports.ports()));

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        // The upload is sent before the download, and both carry the product id as codProduto with
        // the blank escaped.
        EXPECT_EQ(requests[before].target, "/Zelto%20Update/up?codProduto=77");
        EXPECT_EQ(requests[before + 1].target, "/Zelto%20Update/dl?f=a.msi&codProduto=77");
    }
}

TEST_F(UpdateCommand, PromisedDigestAndLengthAreCopiedAndChecked) {
    // This is the body SetUp's route returns for a.msi, so the bytes promise matches and only the
    // digest can fail.
    const std::string body = "package of /dl?f=a.msi&codProduto=77";
    // The digest is 64 uppercase hex digits. It is stored lowercased on the entry and does not
    // match the body, so the run fails before any installation.
    loadSetups("<setup id='1' name='a.msi' bytes='" + std::to_string(body.size()) + "' sha256='" +
               std::string(64, 'A') + "'/>");
    state.chosenSetups = {1};
    EXPECT_FALSE(update());  // the body is not what the digest promises
    ASSERT_EQ(state.setupItems.size(), 1u);
    EXPECT_EQ(state.setupItems.at(0).sha256, std::string(64, 'a'));
    EXPECT_EQ(state.setupItems.at(0).bytes, static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(world.dialog.text(209), "Instalação não efectuada.");
    EXPECT_TRUE(world.installer.calls.empty());
}

// A page that chose a setup twice, or two ids that name one file: each entry is fetched in
// its turn, the first installs, and the second meets what the first left (its file
// deleted once installed: nothing the installer could be given).
TEST_F(UpdateCommand, AFileChosenTwiceIsFetchedForEachEntryAndInstalledByTheFirst) {
    // The error box expected for the second entry, which finds its file already deleted after the
    // first entry installed it.
    const std::string gone =
        "Não foi possível fazer a actualização do ProdutoX através do ficheiro a.msi. O pacote de actualização não "
        "pôde ser aberto ou executado. Para mais informações contacte a Velmora.\n\nCódigo de erro: 1636.";
    const std::string body = "package of /dl?f=a.msi&codProduto=77";
    struct Case {
        const char* name;
        std::string setups;
        std::vector<std::int32_t> chosen;
    };
    const Case cases[] = {
        {"the same id twice", "<setup id='1' name='a.msi' size='1Kb' version='2.0'/>", {1, 1}},
        {"two ids, one file, each with its own promise",
         "<setup id='1' name='a.msi' size='1Kb' version='2.0'/><setup id='2' name='a.msi' bytes='" +
             std::to_string(body.size()) + "' version='2.0'/>",
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case shadows the fixture's. The installer, the boxes and the
        // files are all read from this one.
        TestPorts world;
        const std::string path = folder.path() + "\\a.msi";
        world.installer.productVersions["{P}"] = "2.0.0";
        world.installer.packageProductCodes[path] = "{P}";
        // The fake maps the downloaded path to product {P} at version 2.0.0 and marks {P}
        // installed when installProduct runs, so the second entry meets an installed product whose
        // file is gone.
        world.installer.onInstall = [&](const std::string&) { world.installer.productStates["{P}"] = msi::stateInstalled; };
        loadSetups(c.setups);
        state.chosenSetups = c.chosen;
        const std::size_t before = server.requests().size();

        EXPECT_FALSE(runUpdate(state, world.ports()));

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests[before + 1].target, "/dl?f=a.msi&codProduto=77");
        // Counts only installProduct calls, which have to be exactly one across both entries.
        EXPECT_EQ(std::count_if(world.installer.calls.begin(), world.installer.calls.end(),
                                [](const std::string& call) { return call.rfind("installProduct(", 0) == 0; }),
                  1);
        EXPECT_EQ(world.installer.productStates["{P}"], msi::stateInstalled);
        ASSERT_EQ(world.boxes.shown.size(), 1u);
        EXPECT_EQ(world.boxes.shown[0].text, gone);
        EXPECT_FALSE(world.files->findFirst(path));
    }
}

// The second download of a file replaces what the first entry's promise was checked on:
// that promise is checked again before the first entry's installation.
TEST_F(UpdateCommand, AFileReplacedByALaterEntryIsCheckedAgainAgainstTheFirstPromise) {
    int served = 0;
    // The first request is answered "first" and every later one "second", so entry 2's download
    // overwrites the file entry 1's digest was checked against.
    server.route("/dl", [&](const HttpRequest&) { return HttpResponse::ok(++served == 1 ? "first" : "second"); });
    const std::string firstDigest = "a7937b64b8caa58f03721bb6bacf5c78cb235febe0e70b1b84cd99541461a08e";  // "first"
    // Only entry 1 promises a digest. Entry 2 has no promise, so its own check passes, and the
    // renewed check of entry 1 fails.
    loadSetups("<setup id='1' name='a.msi' sha256='" + firstDigest + "'/><setup id='2' name='a.msi'/>");
    state.chosenSetups = {1, 2};

    EXPECT_FALSE(update());

    EXPECT_EQ(served, 2);
    // The renewed check fails before the first entry's installation, so nothing is installed at
    // all.
    EXPECT_TRUE(world.installer.calls.empty());
    ASSERT_EQ(world.boxes.shown.size(), 1u);
    EXPECT_EQ(world.boxes.shown[0].text,
              "Não foi possível fazer a actualização do ProdutoX através do ficheiro a.msi. O ficheiro recebido não "
              "corresponde ao publicado: a soma de verificação está errada. Para mais informações contacte a "
              "Velmora.");
    EXPECT_EQ(world.dialog.text(211), "Instalação não efectuada.");
}

TEST_F(UpdateCommand, UnresolvedSetupsFailBeforeAnyDialog) {
    struct Case {
        const char* name;
        const char* setups;  // null: no setups handle
        std::vector<std::int32_t> chosen;
        HResult code;
    };
    // Every case fails by throwing before the dialog runs. An unresolved id gives hr::pointer and
    // a bad name or attribute gives hr::invalidArg. id '007' does not resolve chosen id 7.
    const Case cases[] = {
        {"no GetXMLSetups yet", nullptr, {1}, hr::pointer},
        {"id not in the catalogue", "<setup id='007' name='a.msi'/>", {7}, hr::pointer},
        {"backslash", "<setup id='1' name='..\\evil.msi'/>", {1}, hr::invalidArg},
        {"slash", "<setup id='1' name='x/evil.msi'/>", {1}, hr::invalidArg},
        {"drive", "<setup id='1' name='C:evil.msi'/>", {1}, hr::invalidArg},
        {"empty", "<setup id='1' name=''/>", {1}, hr::invalidArg},
        {"no name", "<setup id='1'/>", {1}, hr::invalidArg},
        {"dot dot", "<setup id='1' name='..'/>", {1}, hr::invalidArg},
        {"dot", "<setup id='2' name='ok.msi'/><setup id='1' name='.'/>", {2, 1}, hr::invalidArg},
        {"device", "<setup id='1' name='nul.msi'/>", {1}, hr::invalidArg},
        {"trailing dot", "<setup id='1' name='a.msi.'/>", {1}, hr::invalidArg},
        {"tab", "<setup id='1' name='a&#9;.msi'/>", {1}, hr::invalidArg},
        {"short digest", "<setup id='1' name='a.msi' sha256='abc'/>", {1}, hr::invalidArg},
        {"digest not hex",
         "<setup id='1' name='a.msi' sha256='zz00000000000000000000000000000000000000000000000000000000000000'/>", {1},
         hr::invalidArg},
        {"length not decimal", "<setup id='1' name='a.msi' bytes='12a'/>", {1}, hr::invalidArg},
        {"negative length", "<setup id='1' name='a.msi' bytes='-5'/>", {1}, hr::invalidArg},
        {"empty length", "<setup id='1' name='a.msi' bytes=''/>", {1}, hr::invalidArg},
        {"console input", "<setup id='1' name='CONIN$.msi'/>", {1}, hr::invalidArg},
        {"console output", "<setup id='1' name='conout$'/>", {1}, hr::invalidArg},
        {"version not a number", "<setup id='1' name='a.msi' version='2.x'/>", {1}, hr::invalidArg},
        {"version with an empty field", "<setup id='1' name='a.msi' version='2..1'/>", {1}, hr::invalidArg},
        {"version of five fields", "<setup id='1' name='a.msi' version='1.2.3.4.5'/>", {1}, hr::invalidArg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's catalogue, so a null `setups` really leaves no setups handle.
        state.setups = XmlNode();
        if (c.setups) loadSetups(c.setups);
        state.chosenSetups = c.chosen;
        EXPECT_EQ(failureOf(), c.code);
        EXPECT_EQ(world.dialog.runs, 0);
    }
    // Across all cases, no request reaches the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateCommand, CatalogueTextsAreEncodedWhereTheyJoinAnAddress) {
    server.route("/up", [](const HttpRequest&) { return HttpResponse::ok(""); });
    // The XML entity yields the name "a b&x=1.msi". Where it joins the address, the blank becomes
    // %20, & becomes %26 and = becomes %3D.
    loadSetups("<setup id='1' name='a b&amp;x=1.msi' size='1Kb'/>");
    state.chosenSetups = {1};
    // The product id's "&", "=" and "/" are escaped too, so it cannot add query fields or path
    // parts.
    state.productId = "7&f=../x";
    auto item = std::make_unique<UploadItem>();
    item->localPath = folder.writeFile("dados.txt", "abc");
    item->sizeKb = 1;
    state.uploadItems.append(std::move(item));
    state.props.uploadURL = server.url("/up");
    state.props.allowUploads = true;

    // The result is not checked; only the stored name and the requested addresses matter here.
    update();
    EXPECT_EQ(state.setupItems.at(0).fileName, "a b&x=1.msi");
    std::vector<std::string> targets;
    for (const auto& r : server.requests()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/up?codProduto=7%26f%3D..%2Fx",
                                                 "/dl?f=a%20b%26x%3D1.msi&codProduto=7%26f%3D..%2Fx"}));
}

TEST_F(UpdateCommand, UploadsGoToTheUploadAddressOnlyWhenAllowed) {
    server.route("/up", [](const HttpRequest&) { return HttpResponse::ok(""); });
    const std::string file = folder.writeFile("dados.txt", "abc");
    // Each item starts with the target "old", so a run can be seen to leave or replace it.
    auto addUpload = [&] {
        auto item = std::make_unique<UploadItem>();
        item->localPath = file;
        item->sizeKb = 1;
        item->targetUrl = "old";
        state.uploadItems.append(std::move(item));
    };
    addUpload();
    addUpload();
    state.props.uploadURL = server.url("/up");

    // With uploads not allowed, the items stay in the list with their old targets and nothing is
    // sent.
    state.props.allowUploads = false;
    EXPECT_TRUE(update());  // nothing chosen: an empty run succeeds
    EXPECT_EQ(state.uploadItems.size(), 2u);
    EXPECT_EQ(state.uploadItems.at(0).targetUrl, "old");
    EXPECT_TRUE(server.requests().empty());

    state.props.allowUploads = true;
    EXPECT_TRUE(update());
    const auto requests = server.requests();
    // One request for each of the two items, each sent to the upload address with the product id.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/up?codProduto=77");
    EXPECT_TRUE(state.uploadItems.empty());  // tried items leave the list
    EXPECT_EQ(world.dialog.text(209), "Upload concluído.");
    EXPECT_EQ(world.dialog.shown[202], 0);  // no setups: the setup bar is hidden
}


// A run is judged by the page it started under until it ends: what the container does to
// the site while the dialog pumps messages neither frees nor stops the rest of the run.
TEST_F(UpdateCommand, ARunIsJudgedByThePageItStartedUnder) {
    const struct {
        const char* what;
        std::optional<std::string> pageMeanwhile;
    } cases[] = {
        {"the site taken away", std::nullopt},
        {"an unlisted page given", "https://rogue.example/update.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestPorts ports;
        TestHttpServer web;
        TestHttpServer elsewhere;  // not on the list
        elsewhere.route("/", [](const HttpRequest&) { return HttpResponse::ok("package"); });
        web.route("/dl", [&](const HttpRequest& r) {
            // A request for b.msi is redirected to a server that is not on the list, so the run
            // must fail there.
            if (r.target.find("b.msi") != std::string::npos) return HttpResponse::redirect(302, elsewhere.url("/b.msi"));
            return HttpResponse::ok("package of " + r.target);
        });
        ports.site.url = web.url("/update.html");
        ports.policy.settings.allowedOrigins = std::vector<std::string>{web.url("")};
        // At the first pump the site is replaced or taken away. The run keeps judging by the page
        // it started under.
        ports.dialog.onPump = [&](int pump) {
            if (pump == 1) ports.site.url = c.pageMeanwhile;
        };
        state.props.downloadURL = web.url("/dl?f=");
        loadSetups("<setup id='1' name='a.msi' size='1Kb'/><setup id='2' name='b.msi' size='1Kb'/>");
        state.chosenSetups = {1, 2};

        EXPECT_FALSE(runUpdate(state, ports.ports()));

        // Both setups were still asked for on the listed server after the change, so the change
        // neither stopped nor freed the run.
        EXPECT_EQ(web.requests().size(), 2u) << "both setups asked for on the listed server";
        EXPECT_TRUE(elsewhere.requests().empty()) << "the hop off the list refused";
    }
}

TEST_F(UpdateCommand, LeavingStopsTheRunWithNoFurtherRequestOrInstallation) {
    struct Case {
        const char* name;
        bool withUpload;
        bool leaveAtFirstInstall;  // otherwise at the first pump of the run (the upload's)
        std::size_t requests;
        std::size_t installs;
    };
    const Case cases[] = {
        {"during the upload", true, false, 0, 0},
        {"during the first installation", false, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPorts ports;
        TestHttpServer web;
        web.route("/dl", [](const HttpRequest& r) { return HttpResponse::ok("package of " + r.target); });
        web.route("/up", [](const HttpRequest&) { return HttpResponse::ok(""); });
        state.props.downloadURL = web.url("/dl?f=");
        state.props.uploadURL = web.url("/up");
        state.props.allowUploads = c.withUpload;
        if (c.withUpload) {
            auto item = std::make_unique<UploadItem>();
            item->localPath = folder.writeFile("dados.txt", "abc");
            item->sizeKb = 1;
            state.uploadItems.append(std::move(item));
        }
        loadSetups("<setup id='1' name='a.msi' size='1Kb'/><setup id='2' name='b.msi' size='1Kb'/>");
        state.chosenSetups = {1, 2};
        // Installing plans a confirmed cancel for the next pump, so the run stops after the first
        // installation: two downloads and one install.
        if (c.leaveAtFirstInstall)  // the user confirms at the pump that follows the installation
            ports.installer.onInstall = [&](const std::string&) {
                ports.dialog.pressCancelAt(ports.dialog.pumps + 1, BoxAnswer::Yes);
            };
        else
            ports.dialog.pressCancelAt(1, BoxAnswer::Yes);

        EXPECT_FALSE(runUpdate(state, ports.ports()));

        EXPECT_EQ(web.requests().size(), c.requests);
        std::size_t installs = 0;
        for (const auto& call : ports.installer.calls) installs += call.rfind("installProduct", 0) == 0;
        EXPECT_EQ(installs, c.installs);
        EXPECT_EQ(ports.dialog.questions.size(), 1u);
        EXPECT_EQ(ports.dialog.endResult, 2);
        EXPECT_EQ(ports.dialog.text(2), "Fechar");
        // Empties the upload list so the next case starts without the item this one added.
        state.uploadItems.clear();
    }
}

}  // namespace
}  // namespace zu::test
