#pragma once
// The logic of the modal progress dialog: it drives the phases of one run once it is up,
// keeps the current row of controls, asks before leaving and records the run's result.
#include <string>

#include "common/DialogView.h"
#include "update/Phases.h"

namespace zu {

class UpdateJob;
class Strings;

class ProgressDialog final : public DialogController {
public:
    enum class State { Running, Finished, Ended };

    ProgressDialog(Phases& phases, const Strings& strings) : phases_(phases), strings_(strings) {}

    void setJob(UpdateJob& job) { job_ = &job; }
    // The run's result: false too when the dialog never came up to run the phases.
    bool runSucceeded() const { return started_ && runSucceeded_; }
    bool started() const { return started_; }
    State state() const;

    // DialogController
    void started(DialogView& view) override { RunPhases(view); }
    void leaveRequested(DialogView& view) override;

    // What the sink uses; all act on the row of the current phase.
    void SelectPhase(Phase phase);
    void SetRange(int low, int high);
    void SetProgress(int position);
    void SetStepText(const std::string& text) { view().setText(stepTextId_, text); }
    void SetHeading(const std::string& text) { view().setText(dlg::heading, text); }
    void SetStatusText(const std::string& text) { view().setText(statusTextId_, text); }
    void ShowControl(int id, int command) { view().showControl(id, command); }
    void EnableButton(bool enabled) { view().enableControl(dlg::button, enabled); }
    void PumpMessages() { view().pumpMessages(); }
    bool IsCancelRequested() const { return cancelRequested_; }
    void CancelDialog();
    void MarkFinished(bool result);
    int statusTextId() const { return statusTextId_; }
    const Strings& strings() const { return strings_; }

private:
    void RunPhases(DialogView& view);
    void RunAllPhases();
    bool StopIfLeaving();
    DialogView& view() const { return *view_; }

    Phases& phases_;
    const Strings& strings_;
    DialogView* view_ = nullptr;  // set while the dialog exists
    bool runSucceeded_ = true;
    int barRange_ = 0;
    int activeBar_ = dlg::transferBar;
    int stepTextId_ = dlg::transferStep;
    int statusTextId_ = dlg::transferStatus;
    int percentTextId_ = dlg::transferPercent;
    UpdateJob* job_ = nullptr;
    bool cancelRequested_ = false;
    bool runFinished_ = false;
    bool ended_ = false;
    bool started_ = false;
};

}  // namespace zu
