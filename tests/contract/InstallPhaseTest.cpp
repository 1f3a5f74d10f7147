// The Setup phase with the scripted installer: kinds of file, the result-code table and
// its messages, deleting installed files, the restart question.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "support/PhaseFixture.h"
#include "update/InstallerRunner.h"

namespace zu::test {
namespace {

class InstallPhase : public PhaseFixture {
protected:
    // Writes the file into the fixture's folder and registers it through addSetup on the fixture's
    // own job, so `InstallAll(job, sink, services())` finds it. The empty string and the 1 go to
    // addSetup unchanged.
    SetupItem& addDownloaded(const std::string& name, const std::string& args = {}) {
        folder.writeFile(name, "package");
        return addSetup(name, "", 1, args);
    }
    // For runs of their own: a file already downloaded into `list`.
    SetupItem& downloadedInto(SetupItemList& list, const std::string& name, const std::string& args = {}) {
        // The item is built by hand so that it goes into a list the caller owns instead of the
        // fixture's job. localPath comes from writeFile, so a later `exists(path)` looks at the
        // very file the run was given.
        auto item = std::make_unique<SetupItem>();
        item->fileName = name;
        item->localPath = folder.writeFile(name, "package");
        item->args = args;
        // The reference is taken before the move because `item` is empty afterwards. The object
        // itself stays where it is when its unique_ptr moves, so `ref` reaches it through whatever
        // now holds it.
        SetupItem& ref = *item;
        list.append(std::move(item));
        return ref;
    }
    // The fixture's services with an installer and boxes of the run's own.
    PhaseServices servicesWith(Installer& installer, MessageBoxes& boxes) {
        // Copies every fixture service and swaps only the installer and the boxes. The braces are
        // positional and must follow PhaseServices' member order, so a member added there shifts
        // every one of these.
        const PhaseServices base = services();
        return PhaseServices{base.strings, base.files, installer,      base.download, base.upload,
                             base.uuids,   boxes,      base.restarter, base.gate,     base.digests,
                             base.signatures, base.trust, base.clock};
    }

    // The fakes of one run, new for each case of a table.
    struct Run {
        // Each case of a table makes its own Run, so calls, boxes and status left by one case
        // cannot satisfy the checks of the next.
        MemoryInstaller installer;
        RecordingBoxes boxes;
        RecordingSink sink;
        FixedSignatures signatures;
        std::string path;  // of the downloaded upd.msi
    };
    // A run that installs upd.msi, downloaded, with `args`, under `trust`.
    bool installAlone(Run& run, const TrustSettings& trust, const std::string& args = {}) {
        SetupItemList setups;
        // The path is kept here because the run deletes the file whether it installs or refuses
        // it, and callers then check that this exact path is gone.
        run.path = downloadedInto(setups, "upd.msi", args).localPath;
        UpdateJob job("ProdutoX");
        job.setupItems = &setups;
        const PhaseServices base = services();
        // Unlike servicesWith, this also replaces signatures and trust, the two inputs the signing
        // and argument tables vary from case to case.
        const PhaseServices s{base.strings,   base.files, run.installer,  base.download, base.upload,
                              base.uuids,     run.boxes,  base.restarter, base.gate,     base.digests,
                              run.signatures, trust,      base.clock};
        return InstallAll(job, run.sink, s);
    }
    // A run alone either installed (the installer called, no box) or was refused with `refused`
    // before the installer was called.
    static void expectInstalledOrRefused(const Run& run, bool installed, const std::string& refused) {
        // An installed run records exactly two calls, while a refused one records none, not even
        // setInternalUI. A refusal must therefore come before the installer is touched at all.
        if (installed) {
            EXPECT_EQ(run.installer.calls.size(), 2u);  // setInternalUI, the installation
            EXPECT_TRUE(run.boxes.shown.empty());
        } else {
            EXPECT_TRUE(run.installer.calls.empty());
            // ASSERT rather than EXPECT stops the case before `shown[0]` is read from an empty
            // vector.
            ASSERT_EQ(run.boxes.shown.size(), 1u);
            EXPECT_EQ(run.boxes.shown[0].text, refused);
            EXPECT_EQ(run.boxes.shown[0].caption, "Erro");
            EXPECT_EQ(run.sink.status, "Instalação não efectuada.");
        }
    }
};

// A single-item run for each file name: the extension found in the local path picks applyPatch or
// installProduct, and any other name is not run and is reported with 1636.
TEST_F(InstallPhase, ChoosesTheInstallerCallByExtension) {
    struct Case {
        const char* name;
        const char* args;
        std::string call;  // empty: no installer call
    };
    // "%" in `call` stands for the item's local path and is filled in below. An empty call means
    // the installer gets only setInternalUI and the run must return false with the 1636 box.
    const Case cases[] = {
        {"fix.msp", "", "applyPatch(%, REINSTALL=ALL REINSTALLMODE=vomus)"},
        {"base.msi", "", "installProduct(%, REINSTALL=ALL REINSTALLMODE=vomus)"},
        {"setup.MSI", "ADDLOCAL=ALL", ""},  // the search is case-sensitive
        {"a.msi.msp", "", "applyPatch(%, REINSTALL=ALL REINSTALLMODE=vomus)"},
        {"a.msp.exe", "", "applyPatch(%, REINSTALL=ALL REINSTALLMODE=vomus)"},  // anywhere in the path
        {"setup.exe", "", ""},
        {"notes.txt", "", ""},
    };
    // Every case builds fresh fakes and its own list and job, so the expected call list holds only
    // that case's calls.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInstaller installer;
        RecordingBoxes boxes;
        RecordingSink sink;
        SetupItemList setups;
        auto item = std::make_unique<SetupItem>();
        item->fileName = c.name;
        item->localPath = folder.writeFile(c.name, "downloaded");
        item->args = c.args;
        setups.append(std::move(item));
        UpdateJob job("ProdutoX");
        job.setupItems = &setups;
        const PhaseServices base = services();
        const PhaseServices s{base.strings, base.files, installer,      base.download, base.upload,
                              base.uuids,   boxes,      base.restarter, base.gate,     base.digests,
                              base.signatures, base.trust, base.clock};

        const bool ok = InstallAll(job, sink, s);

        std::string call = c.call;
        // Only the first '%' is replaced. For "fix.msp" the expected call becomes "applyPatch(" +
        // localPath("fix.msp") + ", REINSTALL=ALL REINSTALLMODE=vomus)".
        if (const auto at = call.find('%'); at != std::string::npos) call.replace(at, 1, localPath(c.name));
        // setInternalUI(3) comes first even for files that are then refused, so the UI level is
        // set before the file kind is judged.
        std::vector<std::string> expected{"setInternalUI(3)"};
        if (!call.empty()) expected.push_back(call);
        EXPECT_EQ(installer.calls, expected);
        // Success is exactly "an install call was made": with no result configured, that call
        // counts as installed here.
        EXPECT_EQ(ok, !call.empty());
        if (call.empty()) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text,
                      "Não foi possível fazer a actualização do ProdutoX através do ficheiro " + std::string(c.name) +
                          ". O pacote de actualização não pôde ser aberto ou executado. Para mais informações "
                          "contacte a Velmora.\n\nCódigo de erro: 1636.");
        }
        // The downloaded file is removed both after an install and after a refusal, so a refused
        // file is never left behind in the folder.
        EXPECT_FALSE(exists(localPath(c.name)));  // installed, or never run: not kept either way
    }
}

// A package brought without arguments is installed as its product needs: reinstalled over
// the same product, installed afresh when it is a new one (a major upgrade), and counted as
// installed only when its product then is.
TEST_F(InstallPhase, APackageWithoutArgumentsFollowsItsOwnProduct) {
    // Two product codes differing only in the last digits. One plays the installed product, the
    // other a package that brings a new product.
    const std::string oldCode = "{00000000-0000-0000-0000-0000000000A1}";
    const std::string newCode = "{00000000-0000-0000-0000-0000000000A2}";
    const std::string reinstall = "REINSTALL=ALL REINSTALLMODE=vomus";
    struct Case {
        const char* name;
        const char* file;
        const char* args;
        // With no packageCode, the installer has no product code for the path and no onInstall
        // hook, so no product state is ever set for it.
        std::optional<std::string> packageCode;  // none: the file's product code cannot be read
        bool installedBefore;
        bool installedAfter;
        std::string commandLine;
        bool ok;
    };
    // Trace "a major upgrade": the package reads newCode, which is not installed before. No
    // reinstall line is added, so the command line is "". onInstall then marks newCode installed,
    // so the run succeeds.
    const Case cases[] = {
        {"a minor update of the installed product", "upd.msi", "", oldCode, true, true, reinstall, true},
        {"a major upgrade: a new product code", "upd.msi", "", newCode, false, true, "", true},
        {"a package whose product code cannot be read", "upd.msi", "", std::nullopt, false, false, reinstall, true},
        {"arguments from the catalogue are kept", "upd.msi", "ADDLOCAL=ALL", newCode, false, true, "ADDLOCAL=ALL", true},
        {"a patch keeps the reinstall line", "fix.msp", "", std::nullopt, false, false, reinstall, true},
        {"success that left the product removed", "upd.msi", "", oldCode, true, false, reinstall, false},
        {"success that installed nothing", "upd.msi", "", newCode, false, false, "", false},
        {"arguments that install and install nothing", "upd.msi", "REINSTALL=ALL REINSTALLMODE=vomus", newCode, false,
         false, "REINSTALL=ALL REINSTALLMODE=vomus", false},
        // What the catalogue asks to remove or advertise is judged by the installer's code.
        {"a removal asked for", "upd.msi", "REMOVE=ALL", oldCode, true, false, "REMOVE=ALL", true},
        {"a removal of features, quoted and in small letters", "upd.msi", "remove=\"Extra,Main\"", oldCode, true,
         false, "remove=\"Extra,Main\"", true},
        {"an advertisement asked for", "upd.msi", "ADVERTISE=ALL", newCode, false, false, "ADVERTISE=ALL", true},
        {"REMOVE without a value removes nothing", "upd.msi", "REMOVE=\"\" ADDLOCAL=ALL", newCode, false, false,
         "REMOVE=\"\" ADDLOCAL=ALL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInstaller installer;
        RecordingBoxes boxes;
        RecordingSink sink;
        SetupItemList setups;
        const std::string path = downloadedInto(setups, c.file, c.args).localPath;
        // Only a readable product code gets a state before and after. Without one, the rows expect
        // the reinstall line and success, so an unreadable code is not treated as a failure.
        if (c.packageCode) {
            installer.packageProductCodes[path] = *c.packageCode;
            if (c.installedBefore) installer.productStates[*c.packageCode] = msi::stateInstalled;
            // The hook runs inside the install call and captures `c` and `installer` by reference;
            // both live through this iteration. It sets the state to installed, or to -1, which is
            // not stateInstalled.
            installer.onInstall = [&](const std::string&) {
                installer.productStates[*c.packageCode] = c.installedAfter ? msi::stateInstalled : -1;
            };
        }
        UpdateJob job("ProdutoX");
        job.setupItems = &setups;

        // The expected outcome comes from the product state after installing. A REMOVE or
        // ADVERTISE row succeeds although its product ends up not installed.
        EXPECT_EQ(InstallAll(job, sink, servicesWith(installer, boxes)), c.ok);

        // Patch or package is told by ".msp" anywhere in the name, the same rule the extension
        // table checks.
        const std::string call = std::string(c.file).find(".msp") != std::string::npos ? "applyPatch(" : "installProduct(";
        // std::find is used because other calls, such as setInternalUI and state queries, are
        // recorded too. Only the exact install call with the expected command line must be among
        // them.
        EXPECT_NE(std::find(installer.calls.begin(), installer.calls.end(), call + path + ", " + c.commandLine + ")"),
                  installer.calls.end());
        if (c.ok) {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(sink.status, "Instalação concluída.");
            // After success the downloaded package is deleted; on failure the case checks only the
            // box and the status.
            EXPECT_FALSE(exists(path));
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].caption, "Erro");
            EXPECT_EQ(boxes.shown[0].text,
                      "Não foi possível fazer a actualização do ProdutoX através do ficheiro upd.msi. O Windows "
                      "Installer terminou sem erro mas o produto não ficou instalado. Para mais informações contacte "
                      "a Velmora.");
            EXPECT_EQ(sink.status, "Instalação não efectuada.");
        }
    }
}

// A setup that brings a version counts as installed only when its product then reports it:
// a package its own product, a patch the catalogue's.
TEST_F(InstallPhase, ASetupThatBringsAVersionNeedsItsProductToReportIt) {
    const std::string code = "{00000000-0000-0000-0000-0000000000A3}";
    const std::string catalogueCode = "{00000000-0000-0000-0000-0000000000A4}";
    struct Case {
        const char* name;
        const char* file;
        const char* args;
        const char* version;
        std::string productOfJob;                 // the catalogue's productCode
        std::optional<std::string> reported;      // the version the product reports afterwards
        std::string checkedProduct;               // "" when no version is asked for
        bool ok;
    };
    const Case cases[] = {
        {"the version arrived", "upd.msi", "", "2.1", "", "2.1.0", code, true},
        {"a fourth field is not compared", "upd.msi", "ADDLOCAL=ALL", "2.1.0.7", "", "2.1.0", code, true},
        {"an old version stayed (a package rebuilt with the old files)", "upd.msi", "", "2.1", "", "2.0.0", code,
         false},
        {"no version reported", "upd.msi", "", "2.1", "", std::nullopt, code, false},
        {"no version asked for", "upd.msi", "", "", "", "2.0.0", "", true},
        {"a patch: the catalogue's product", "fix.msp", "", "3.0.1", catalogueCode, "3.0.1", catalogueCode, true},
        {"a patch that left the old version", "fix.msp", "", "3.0.1", catalogueCode, "3.0.0", catalogueCode, false},
        {"a patch without the catalogue's product cannot be confirmed", "fix.msp", "", "3.0.1", "", "3.0.1", "",
         false},
        {"a removal is judged by its code alone", "upd.msi", "REMOVE=ALL", "2.1", "", std::nullopt, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInstaller installer;
        RecordingBoxes boxes;
        RecordingSink sink;
        SetupItemList setups;
        SetupItem& item = downloadedInto(setups, c.file, c.args);
        item.version = c.version;
        const std::string path = item.localPath;
        // Every case's package reads `code`, and both products are marked installed. The state
        // check therefore passes, and the reported version alone decides the outcome.
        installer.packageProductCodes[path] = code;
        installer.productStates[code] = msi::stateInstalled;
        installer.productStates[catalogueCode] = msi::stateInstalled;
        // The version is stored under the product that should be asked, or under `code` when no
        // version is requested, so a stored but unconsulted version shows it is ignored.
        if (c.reported) installer.productVersions[c.checkedProduct.empty() ? code : c.checkedProduct] = *c.reported;
        // The removal row leaves its product uninstalled with no version, yet it must still
        // succeed.
        if (std::string(c.args) == "REMOVE=ALL") installer.productStates.erase(code);
        UpdateJob job("ProdutoX");
        job.productCode = c.productOfJob;
        job.setupItems = &setups;
        // Every case ends with 3010. Successful rows then show just the restart question, while
        // failing rows show only the error box, so a failed version check drops the restart
        // question.
        installer.installResults[path] = 3010;  // a restart is asked only when all went well

        EXPECT_EQ(InstallAll(job, sink, servicesWith(installer, boxes)), c.ok);

        // With checkedProduct empty, this looks for "productVersion()", which must not appear: no
        // product is asked about at all.
        const bool asked = std::find(installer.calls.begin(), installer.calls.end(),
                                     "productVersion(" + c.checkedProduct + ")") != installer.calls.end();
        EXPECT_EQ(asked, !c.checkedProduct.empty());
        if (c.ok) {
            ASSERT_EQ(boxes.shown.size(), 1u);  // the restart question only
            EXPECT_EQ(boxes.shown[0].caption, "Terminar");
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].caption, "Erro");
            EXPECT_EQ(boxes.shown[0].text,
                      "Não foi possível fazer a actualização do ProdutoX através do ficheiro " + std::string(c.file) +
                          ". O Windows Installer terminou sem erro mas o produto não ficou na versão " +
                          std::string(c.version) + ". Para mais informações contacte a Velmora.\n\nCódigo de erro: "
                          "29001.");
            EXPECT_EQ(sink.status, "Instalação não efectuada.");
        }
    }
}

// Each installer result code maps to a message id, and several codes share one id. The ids are
// checked as numbers only; their texts are shown by other tests.
TEST_F(InstallPhase, ResultCodesMapToTheirMessages) {
    const std::pair<std::uint32_t, int> table[] = {
        {1601, 212}, {1631, 212}, {1637, 212}, {1602, 213}, {1603, 213}, {1604, 213}, {1605, 214}, {1612, 214},
        {1614, 214}, {1642, 214}, {1618, 215}, {1613, 216}, {1619, 216}, {1620, 216}, {1632, 217}, {1635, 218},
        {1636, 218}, {1638, 219}, {1625, 223}, {1640, 223}, {1633, 224}, {1, 220},   {1606, 220},
    };
    for (auto [code, id] : table) EXPECT_EQ(classifyInstallResult(code).messageId, id) << code;
    // These three codes need no message: 0, 1641 and 3010 all classify as success, with or without
    // a restart to follow.
    for (std::uint32_t code : {0u, 1641u, 3010u}) EXPECT_EQ(classifyInstallResult(code).messageId, 0) << code;
}

// Uses the fixture's own job: the first of two files fails with 1632, and the second is never
// started.
TEST_F(InstallPhase, FailureShowsTheMessageWithPlaceholdersAndStops) {
    addDownloaded("upd7.msi");
    addDownloaded("upd8.msi");
    installer.installResults[localPath("upd7.msi")] = 1632;

    EXPECT_FALSE(InstallAll(job, sink, services()));

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "Não foi possível fazer a actualização do ProdutoX através do ficheiro upd7.msi. Verifique se tem "
              "espaço no disco ou permissões de acesso à pasta temporária.\n\nCódigo de erro: 1632.");
    EXPECT_EQ(boxes.shown[0].caption, "Erro");
    EXPECT_EQ(boxes.shown[0].style, BoxStyle::OkError);
    EXPECT_EQ(sink.status, "Instalação não efectuada.");
    // On failure the step text is cleared and the last progress position is 0, so the dialog does
    // not show a half-finished step.
    EXPECT_EQ(sink.step, "");
    EXPECT_EQ(sink.positions.back(), 0);
    // On failure both files stay: the one that failed and the one never tried.
    EXPECT_TRUE(exists(localPath("upd7.msi")));
    EXPECT_TRUE(exists(localPath("upd8.msi")));
    EXPECT_EQ(installer.calls.size(), 2u);  // setInternalUI, the first install only
}

// a.msp returns 3010 and b.msi returns the installer's default result. Both are deleted, and a
// single restart question comes at the end, not one per setup.
TEST_F(InstallPhase, SuccessDeletesFilesAndAsksOnceForARestart) {
    addDownloaded("a.msp");
    addDownloaded("b.msi");
    installer.installResults[localPath("a.msp")] = 3010;
    boxes.answers = {BoxAnswer::Yes};

    EXPECT_TRUE(InstallAll(job, sink, services()));

    EXPECT_FALSE(exists(localPath("a.msp")));
    EXPECT_FALSE(exists(localPath("b.msi")));
    EXPECT_EQ(sink.status, "Instalação concluída.");
    EXPECT_EQ(sink.title, "");
    // The title is set once before the first step, and each step's text counts from 1 of the
    // total. Complete() is called once per installed setup, twice here.
    EXPECT_EQ(sink.calls[0], "SetTitle(A instalar as actualizações no computador. Por favor aguarde.)");
    EXPECT_EQ(sink.calls[1], "SetStepText(A executar actualização (1 de 2)...)");
    EXPECT_EQ(std::count(sink.calls.begin(), sink.calls.end(), "Complete()"), 2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "Necessita de reiniciar o seu computador para terminar a instalação e ver as alterações. Deseja "
              "reiniciar agora?");
    EXPECT_EQ(boxes.shown[0].caption, "Terminar");
    EXPECT_EQ(boxes.shown[0].style, BoxStyle::YesNo);
    // The Yes answer queued in `boxes.answers` makes the restart happen exactly once.
    EXPECT_EQ(restarter.restarts, 1);
}

// The restart asked for by the first result (1641) is dropped when the second install fails. The
// first file is deleted as installed, while the failed one is kept.
TEST_F(InstallPhase, ALaterFailureDropsTheRestartQuestion) {
    addDownloaded("a.msp");
    addDownloaded("b.msi");
    installer.installResults[localPath("a.msp")] = 1641;
    installer.installResults[localPath("b.msi")] = 1603;

    EXPECT_FALSE(InstallAll(job, sink, services()));

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("Para mais informações contacte a Velmora.\n\nCódigo de erro: 1603."),
              std::string::npos);
    EXPECT_EQ(restarter.restarts, 0);
    EXPECT_FALSE(exists(localPath("a.msp")));
    EXPECT_TRUE(exists(localPath("b.msi")));
}

// A 1602 result with cancelRequested set closes the dialog through cancelDialog and shows no box.
// Without it, 1602 is reported like any other failure.
TEST_F(InstallPhase, InstallerCancelEndsTheDialogOnlyWhenTheUserAskedToLeave) {
    addDownloaded("a.msi");
    installer.installResults[localPath("a.msi")] = 1602;
    sink.cancelRequested = true;
    EXPECT_FALSE(InstallAll(job, sink, services()));
    EXPECT_EQ(sink.cancelDialogCalls, 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(sink.status, "Instalação não efectuada.");

    // The second run installs the same a.msi again; the failed first run kept it. The cancel count
    // stays at 1, so cancelDialog is not called again.
    sink.cancelRequested = false;
    EXPECT_FALSE(InstallAll(job, sink, services()));
    EXPECT_EQ(sink.cancelDialogCalls, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("Código de erro: 1602."), std::string::npos);
}

TEST_F(InstallPhase, ABusyInstallerIsWaitedForAndTriedAgain) {
    const std::string waiting = "A aguardar que outra instalação termine...";
    struct Case {
        const char* name;
        std::deque<std::uint32_t> answers;  // then 1618 for ever when `alwaysBusy`
        bool alwaysBusy;
        int leaveAtPosition;  // -1: the user stays
        bool ok;
        std::size_t installs;
    };
    // "free after three tries" gets three 1618s, then succeeds: 4 installs and 3 waits of 5000 ms.
    // "always busy" makes 25 tries, which means 24 waits totalling 120000 ms, before giving up
    // with a 1618 box.
    const Case cases[] = {
        {"free after three tries", {1618, 1618, 1618}, false, -1, true, 4},
        {"busy for more than two minutes", {}, true, -1, false, 25},
        {"the user leaves while waiting", {1618}, false, 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInstaller installer;
        RecordingBoxes boxes;
        RecordingSink sink;
        ManualClock clock;
        // -1 keeps the user in the dialog; a position makes the sink ask to leave once that many
        // progress positions have been reported.
        sink.cancelAfterPositions = c.leaveAtPosition;
        SetupItemList setups;
        auto item = std::make_unique<SetupItem>();
        item->fileName = "upd.msi";
        item->localPath = folder.writeFile("upd.msi", "package");
        installer.installSequences[item->localPath] = c.answers;
        // With an empty sequence, this result answers every try, which is what lets the
        // always-busy case reach 25 tries.
        if (c.alwaysBusy) installer.installResults[item->localPath] = 1618;
        setups.append(std::move(item));
        UpdateJob job("ProdutoX");
        job.setupItems = &setups;
        const PhaseServices base = services();
        const PhaseServices s{base.strings, base.files, installer,      base.download, base.upload,
                              base.uuids,   boxes,      base.restarter, base.gate,     base.digests,
                              base.signatures, base.trust, clock};

        EXPECT_EQ(InstallAll(job, sink, s), c.ok);

        EXPECT_EQ(installer.calls.size(), 1 + c.installs);  // setInternalUI, then the tries
        // The waiting text appears in every case, even the one that leaves after a single busy
        // answer.
        EXPECT_NE(std::find(sink.statusTexts.begin(), sink.statusTexts.end(), waiting), sink.statusTexts.end());
        std::chrono::milliseconds slept{0};
        // Each sleep is at most 100 ms. Long waits are therefore split into short spans, and the
        // dialog is served between them.
        for (auto span : clock.sleeps) {
            EXPECT_LE(span.count(), 100);  // the dialog is served at least ten times a second
            slept += span;
        }
        if (c.leaveAtPosition < 0) {
            // Total sleep is 5000 ms per retry: for 4 installs, that is 3 × 5000 = 15000 ms. The
            // leaving case skips this check because it stops partway through a wait.
            EXPECT_EQ(slept.count(), 5000 * static_cast<long long>(c.installs - 1));
            EXPECT_EQ(sink.cancelDialogCalls, 0);
        } else {
            EXPECT_EQ(sink.cancelDialogCalls, 1);
        }
        if (c.alwaysBusy) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_NE(boxes.shown[0].text.find("Outra instalação está já em progresso."), std::string::npos);
            EXPECT_NE(boxes.shown[0].text.find("Código de erro: 1618."), std::string::npos);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
}

// The cancel is confirmed while a.msp is being installed. That installation finishes and its file
// is removed, but b.msi is never started, and its 3010 brings no restart question.
TEST_F(InstallPhase, LeavingLetsTheRunningInstallationEndAndStartsNoOther) {
    addDownloaded("a.msp");
    addDownloaded("b.msi");
    installer.installResults[localPath("a.msp")] = 3010;
    installer.onInstall = [&](const std::string&) { sink.cancelRequested = true; };  // confirmed meanwhile

    EXPECT_FALSE(InstallAll(job, sink, services()));

    EXPECT_EQ(installer.calls.size(), 2u);  // setInternalUI, a.msp only
    EXPECT_FALSE(exists(localPath("a.msp")));  // installed: removed as usual
    EXPECT_TRUE(exists(localPath("b.msi")));
    EXPECT_EQ(sink.cancelDialogCalls, 1);
    EXPECT_TRUE(boxes.shown.empty());  // neither an error nor the restart question
    EXPECT_EQ(sink.status, "Instalação não efectuada.");
}

// Signing policy for a single-file run: when the verifier is asked, and which verdicts and signers
// let the package install.
TEST_F(InstallPhase, PackagesAreCheckedAgainstTheSigningPolicy) {
    const std::string refused =
        "Não foi possível fazer a actualização do ProdutoX através do ficheiro upd.msi. O ficheiro não tem uma "
        "assinatura digital válida de um editor de confiança. Para mais informações contacte a Velmora.";
    using Publishers = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        bool requireSigned;
        Publishers publishers;
        SignatureVerdict verdict;
        std::string signer;
        bool verified;  // the verifier was asked
        bool installed;
    };
    // The second entry matches a signer given in capitals and without "CN=". The row "signer not
    // listed" shows that a shorter name matches no entry.
    const Publishers velmora = std::vector<std::string>{"CN=Outra Empresa", "CN=Velmora Software, Lda."};
    const Case cases[] = {
        {"no policy", false, std::nullopt, SignatureVerdict::unsigned_, "", false, true},
        {"unsigned", true, std::nullopt, SignatureVerdict::unsigned_, "", true, false},
        {"altered or untrusted", true, std::nullopt, SignatureVerdict::untrusted, "Velmora Software, Lda.", true, false},
        {"trusted", true, std::nullopt, SignatureVerdict::trusted, "Qualquer", true, true},
        {"listed signer", true, velmora, SignatureVerdict::trusted, "VELMORA SOFTWARE, LDA.", true, true},
        {"signer not listed", true, velmora, SignatureVerdict::trusted, "Velmora", true, false},
        {"listed but untrusted", true, velmora, SignatureVerdict::untrusted, "Velmora Software, Lda.", true, false},
        {"a list alone demands a signature", false, velmora, SignatureVerdict::unsigned_, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run run;
        // The status code is 0 for a trusted verdict and one fixed nonzero value otherwise. The
        // verdict and signer are what the rows vary.
        run.signatures.answer = {c.verdict, c.signer, c.verdict == SignatureVerdict::trusted ? 0u : 0x800B0100u};
        TrustSettings trust;
        trust.requireSignedPackages = c.requireSigned;
        trust.trustedPublishers = c.publishers;

        EXPECT_EQ(installAlone(run, trust), c.installed);

        // The verifier is asked when signatures are required or when a publisher list is set. With
        // neither, it is skipped and the package installs.
        EXPECT_EQ(run.signatures.calls, c.verified ? 1 : 0);
        // The file is gone in every row, so a refused package is deleted just as an installed one
        // is.
        EXPECT_FALSE(exists(run.path));  // installed and removed, or refused and removed
        expectInstalledOrRefused(run, c.installed, refused);
    }
}

// Install arguments that name files or folders are refused under a signing policy, unless
// catalogue keys are configured. Plain properties pass, and with no policy nothing is refused.
TEST_F(InstallPhase, ArgumentsNamingFilesAreRefusedUnlessAKeyAuthenticatedThem) {
    const std::string refused =
        "Não foi possível fazer a actualização do ProdutoX através do ficheiro upd.msi. Os argumentos da instalação "
        "indicam ficheiros ou pastas que não foram verificados. Para mais informações contacte a Velmora.";
    using Keys = std::optional<std::vector<std::string>>;
    const struct {
        const char* name;
        bool requireSigned;
        Keys catalogKeys;
        const char* args;
        bool installed;
    } cases[] = {
        {"signed packages, an attacker's folder", true, std::nullopt, "TARGETDIR=C:\\Ataque", false},
        {"signed packages, an unsigned patch", true, std::nullopt, "PATCH=outro.msp", false},
        {"signed packages, plain properties", true, std::nullopt, "REINSTALL=ALL LICENCA=X1", true},
        {"signed packages and catalogue keys", true, Keys(std::vector<std::string>{"k"}), "TARGETDIR=C:\\Dic", true},
        {"no signing policy", false, std::nullopt, "TRANSFORMS=1046.mst", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run run;
        // Every signature is trusted here, so only the arguments and the trust settings decide
        // each row.
        run.signatures.answer = {SignatureVerdict::trusted, "Velmora", 0};
        TrustSettings trust;
        trust.requireSignedPackages = c.requireSigned;
        trust.catalogKeys = c.catalogKeys;

        EXPECT_EQ(installAlone(run, trust, c.args), c.installed);
        expectInstalledOrRefused(run, c.installed, refused);
    }
}

// The fixture's `setups` list is empty: the run succeeds without setting a title, calling the
// installer or showing a box.
TEST_F(InstallPhase, EmptyListSucceedsWithoutTouchingAnything) {
    job.setupItems = &setups;
    EXPECT_TRUE(InstallAll(job, sink, services()));
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(installer.calls.empty());
}

}  // namespace
}  // namespace zu::test
