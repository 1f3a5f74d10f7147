// The progress dialog's logic against a scripted view: rows, percentages, the phase
// driver's results and button states, the leave question.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "common/Strings.h"
#include "fakes/ScriptedDialog.h"
#include "update/DialogProgressSink.h"
#include "update/Phases.h"
#include "update/ProgressDialog.h"
#include "common/WorkLists.h"

namespace zu::test {
namespace {

using Phase = std::function<bool(ProgressSink&)>;

// Records each phase's name as it starts (the install phase as "Setup") and returns its scripted
// result, or true when none is set.
struct ScriptedPhases : Phases {
    Phase upload, download, install;
    std::vector<std::string> ran;
    bool UploadAll(UpdateJob&, ProgressSink& sink) override { return run("Upload", upload, sink); }
    bool DownloadAll(UpdateJob&, ProgressSink& sink) override { return run("Download", download, sink); }
    bool InstallAll(UpdateJob&, ProgressSink& sink) override { return run("Setup", install, sink); }
    bool run(const char* name, const Phase& phase, ProgressSink& sink) {
        ran.push_back(name);
        return phase ? phase(sink) : true;
    }
};

// The job's setup list is always set, but its upload list only when an upload was added, so "no
// uploads" means no list at all.
struct DialogFixture : ::testing::Test {
    BuiltinStrings strings;
    ScriptedPhases phases;
    ScriptedDialog view;
    SetupItemList setups;
    UploadItemList uploads;
    UpdateJob job{"ProdutoX"};
    ProgressDialog dialog{phases, strings};

    void addSetup() { setups.append(std::make_unique<SetupItem>()); }
    void addUpload() { uploads.append(std::make_unique<UploadItem>()); }
    int run() {
        job.setupItems = &setups;
        if (!uploads.empty()) job.uploadItems = &uploads;
        dialog.setJob(job);
        return view.runModal(dialog);
    }
};

// The checks read the controls by id: 209 the amounts line, 206 and 207 the two percentages, 201
// and 202 the two bars, 203 step, 211 status, 212 title.
TEST_F(DialogFixture, DownloadSinkShowsAmountsAndPercentageOnTheTransferRow) {
    addSetup();
    phases.download = [&](ProgressSink& sink) {
        sink.SetTotal(2048, "Kb");
        sink.SetPosition(120, true);
        EXPECT_EQ(view.text(209), "Recebidos 120 Kb de 2048 Kb.");
        // 120 of 2048 is 5.86 per cent, shown as "5%", so the percentage is truncated.
        EXPECT_EQ(view.text(206), "5%");
        EXPECT_EQ(view.ranges[201], std::make_pair(0, 2048));
        EXPECT_EQ(view.positions[201], 120);
        // 5000 is clamped to the total 2048, which gives 100%.
        sink.SetPosition(5000, true);  // limited to the total
        EXPECT_EQ(view.text(209), "Recebidos 2048 Kb de 2048 Kb.");
        EXPECT_EQ(view.text(206), "100%");
        sink.SetStepText("passo");
        EXPECT_EQ(view.text(203), "passo");
        sink.SetTitle("titulo");
        EXPECT_EQ(view.text(212), "titulo");
        return true;
    };
    phases.install = [&](ProgressSink& sink) {
        // No total yet: the percentage divides by the range the download row set last.
        sink.SetPosition(1024, false);
        EXPECT_EQ(view.text(207), "0%");  // position limited to the sink's own total 0
        sink.ShowAmounts(3, 9);           // empty template: clears the status line
        EXPECT_EQ(view.text(211), "");
        sink.SetStatusText("estado");
        EXPECT_EQ(view.text(211), "estado");
        sink.Complete();
        // Complete sets the setup bar's range to 0..100 and its position to 100, whatever total
        // was set before.
        EXPECT_EQ(view.ranges[202], std::make_pair(0, 100));
        EXPECT_EQ(view.positions[202], 100);
        EXPECT_EQ(view.text(207), "100%");
        return true;
    };
    run();
    // Only SetPosition and Complete pump here: SetTotal, the text setters and ShowAmounts add
    // nothing.
    EXPECT_EQ(view.pumps, 4);  // two SetPosition, one SetPosition, one Complete
}

// A total of 0 gives 0% rather than a division by zero, and the upload sink writes its own
// "Enviados" template.
TEST_F(DialogFixture, ZeroRangeDoesNotFaultAndUploadUsesItsOwnTemplate) {
    addUpload();
    phases.upload = [&](ProgressSink& sink) {
        sink.SetTotal(0, "Kb");
        sink.SetPosition(0, true);
        EXPECT_EQ(view.text(206), "0%");
        EXPECT_EQ(view.text(209), "Enviados 0 Kb de 0 Kb.");
        sink.DisableCancel();
        // Button 2 is the one the dialog labels "Cancelar" and later "Fechar".
        EXPECT_FALSE(view.enabled[2]);
        sink.EnableCancel();
        EXPECT_TRUE(view.enabled[2]);
        sink.ShowControl(201, 0);
        EXPECT_EQ(view.shown[201], 0);
        return true;
    };
    run();
}

// Checked from inside the first phase, so it sees the dialog as the driver left it before any
// phase work.
TEST_F(DialogFixture, StartClearsTextsAndSetsTheCancelButton) {
    addSetup();
    phases.download = [&](ProgressSink&) {
        EXPECT_TRUE(view.windowShown);
        for (int id : {212, 203, 204, 209, 211, 206, 207}) EXPECT_EQ(view.text(id), "") << id;
        EXPECT_EQ(view.text(2), "Cancelar");
        EXPECT_TRUE(view.enabled[2]);
        EXPECT_EQ(dialog.state(), ProgressDialog::State::Running);
        return true;
    };
    run();
    // With setups, bar 202 is never shown or hidden, so it has no entry.
    EXPECT_EQ(view.shown.count(202), 0u);  // the setup bar stays when there are setups
}

struct DriverCase {
    const char* name;
    bool uploads, setups;
    bool uploadOk, downloadOk, installOk;
    std::vector<std::string> ran;
    bool result;
};

// Each case builds its own objects, so no phase results, questions or control states carry over.
// An upload failure stops the run only when there are no setups; a download failure stops before
// the install phase; an install failure still lets all three phases run but fails the run.
TEST_F(DialogFixture, DriverRunsThePhasesInOrderAndRecordsTheResult) {
    const DriverCase cases[] = {
        {"all succeed", true, true, true, true, true, {"Upload", "Download", "Setup"}, true},
        {"no uploads", false, true, true, true, true, {"Download", "Setup"}, true},
        {"upload fails with setups", true, true, false, true, true, {"Upload", "Download", "Setup"}, true},
        {"upload fails without setups", true, false, false, true, true, {"Upload"}, false},
        {"upload ok without setups", true, false, true, true, true, {"Upload", "Download", "Setup"}, true},
        {"download fails", false, true, true, false, true, {"Download"}, false},
        {"install fails", true, true, true, true, false, {"Upload", "Download", "Setup"}, false},
        {"nothing at all", false, false, true, true, true, {"Download", "Setup"}, true},
    };
    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinStrings strings;
        ScriptedPhases phases;
        ScriptedDialog view;
        SetupItemList setups;
        UploadItemList uploads;
        if (c.setups) setups.append(std::make_unique<SetupItem>());
        if (c.uploads) uploads.append(std::make_unique<UploadItem>());
        phases.upload = [&](ProgressSink&) { return c.uploadOk; };
        phases.download = [&](ProgressSink&) { return c.downloadOk; };
        phases.install = [&](ProgressSink&) { return c.installOk; };
        UpdateJob job("P");
        job.setupItems = &setups;
        if (c.uploads) job.uploadItems = &uploads;
        ProgressDialog dialog(phases, strings);
        dialog.setJob(job);

        EXPECT_EQ(view.runModal(dialog), 1);  // closed by the user with "Fechar"
        EXPECT_EQ(phases.ran, c.ran);
        EXPECT_EQ(dialog.runSucceeded(), c.result);
        EXPECT_EQ(view.text(2), "Fechar");
        EXPECT_TRUE(view.questions.empty());  // leaving a finished dialog asks nothing
        // When 202 has no entry the expression yields 5, which matches the case with setups;
        // without setups the bar must have been hidden with 0.
        EXPECT_EQ(view.shown.count(202) ? view.shown[202] : 5, c.setups ? 5 : 0);
        EXPECT_EQ(dialog.state(), ProgressDialog::State::Ended);
    }
}

TEST_F(DialogFixture, AnsweringNoChangesNothingAndYesIsSeenByThePhase) {
    addSetup();
    // pressCancelAt(n, answer) presses the button at the n-th pump and answers the leave question
    // with the given answer.
    view.pressCancelAt(1, BoxAnswer::No);
    view.pressCancelAt(2, BoxAnswer::Yes);
    std::vector<bool> seen;
    phases.download = [&](ProgressSink& sink) {
        sink.SetTotal(10, "Kb");
        for (int i = 1; i <= 3; ++i) {
            sink.SetPosition(i, true);
            seen.push_back(sink.IsCancelRequested());
        }
        sink.CancelDialog();
        return false;
    };
    // runModal returns 2 when the user chose to leave, and 1 when the dialog is closed with
    // "Fechar".
    EXPECT_EQ(run(), 2);
    // The first pump is answered No and nothing changes; from the second, answered Yes, the phase
    // sees the cancel request.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(view.questions[0].text, "Se sair agora a actualização não ficará completa.\nDeseja sair mesmo assim?");
    EXPECT_EQ(view.questions[0].caption, "Actualização de Ficheiros");
    EXPECT_EQ(view.questions[0].style, BoxStyle::YesNoWarning);
    EXPECT_EQ(phases.ran, (std::vector<std::string>{"Download"}));
    EXPECT_FALSE(dialog.runSucceeded());
    EXPECT_EQ(view.text(2), "Fechar");  // the driver finishes its step before the dialog goes
}

TEST_F(DialogFixture, NoPhaseStartsOnceTheUserHasChosenToLeave) {
    // Confirmed at a phase's last pump: the phase itself may still end well, or not have
    // ended the dialog; the driver neither runs a later phase nor keeps the dialog up.
    struct Case {
        const char* name;
        bool phaseResult;
        bool phaseEndsDialog;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"upload failed and ended the dialog", false, true, {"Upload"}},
        {"upload succeeded", true, false, {"Upload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinStrings strings;
        ScriptedPhases phases;
        ScriptedDialog view;
        SetupItemList setups;
        UploadItemList uploads;
        setups.append(std::make_unique<SetupItem>());
        uploads.append(std::make_unique<UploadItem>());
        view.pressCancelAt(1, BoxAnswer::Yes);
        phases.upload = [&](ProgressSink& sink) {
            // Complete is this phase's only pump, so the question asked at pump 1 is answered
            // exactly there.
            sink.Complete();
            if (c.phaseEndsDialog) sink.CancelDialog();
            return c.phaseResult;
        };
        UpdateJob job("P");
        job.setupItems = &setups;
        job.uploadItems = &uploads;
        ProgressDialog dialog(phases, strings);
        dialog.setJob(job);

        EXPECT_EQ(view.runModal(dialog), 2);
        EXPECT_EQ(phases.ran, c.ran);
        // The run fails even when the phase itself returned true, because the user chose to leave.
        EXPECT_FALSE(dialog.runSucceeded());
        EXPECT_EQ(view.text(2), "Fechar");
    }
    // The same after the Download phase: nothing is installed.
    addSetup();
    view.pressCancelAt(1, BoxAnswer::Yes);
    phases.download = [](ProgressSink& sink) {
        sink.Complete();
        return true;
    };
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(phases.ran, (std::vector<std::string>{"Download"}));
    EXPECT_FALSE(dialog.runSucceeded());
}

TEST_F(DialogFixture, APhaseThatRaisesEndsTheRunAsFailed) {
    addSetup();
    // The driver catches the exception: the run ends as failed, and the dialog closes normally
    // with "Fechar" and no later phase.
    phases.download = [](ProgressSink&) -> bool { throw std::runtime_error("boom"); };
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(dialog.runSucceeded());
    EXPECT_EQ(view.text(2), "Fechar");
    EXPECT_EQ(phases.ran, (std::vector<std::string>{"Download"}));
}

}  // namespace
}  // namespace zu::test
