#pragma once
// What a front end needs to know of an update run besides its success: whether the user
// cancelled it, whether a restart was asked for and whether an upload failed (a run goes
// on to install after a failed upload, and the control may then answer true). It sits between the run and the
// dialog and box ports it is given (a window or the quiet ones), and copies every box
// the run shows to the console, so the reason for a failure is there in both modes.
#include <ostream>

#include "update/DialogView.h"

namespace zu {
class Strings;
}

namespace zu::cli {

// Boxes that show nothing: a question is answered "no" (the restart question: "not now"),
// a notice "ok".
class QuietBoxes final : public MessageBoxes {
public:
    BoxAnswer show(const std::string&, const std::string&, BoxStyle style) override;
};

class RunWatch {
public:
    RunWatch(ModalDialogRunner& dialog, MessageBoxes& boxes, const Strings& strings, std::ostream& console)
        : runner_(*this, dialog), boxes_(*this, boxes), strings_(strings), console_(console) {}
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    // The ports the run is given.
    ModalDialogRunner& dialog() { return runner_; }
    MessageBoxes& boxes() { return boxes_; }

    bool cancelled() const { return cancelled_; }
    bool restartAsked() const { return restartAsked_; }
    bool uploadFailed() const { return uploadFailed_; }
    // Forgets what an earlier run reported.
    void reset() { cancelled_ = restartAsked_ = uploadFailed_ = false; }
    // The exit code of a run that returned `succeeded`.
    int exitCode(bool succeeded) const;

private:
    class Runner final : public ModalDialogRunner {
    public:
        Runner(RunWatch& watch, ModalDialogRunner& inner) : watch_(watch), inner_(inner) {}
        int runModal(DialogController& controller) override;

    private:
        RunWatch& watch_;
        ModalDialogRunner& inner_;
    };
    class Boxes final : public MessageBoxes {
    public:
        Boxes(RunWatch& watch, MessageBoxes& inner) : watch_(watch), inner_(inner) {}
        BoxAnswer show(const std::string& text, const std::string& caption, BoxStyle style) override;

    private:
        RunWatch& watch_;
        MessageBoxes& inner_;
    };

    Runner runner_;
    Boxes boxes_;
    const Strings& strings_;
    std::ostream& console_;
    bool cancelled_ = false;
    bool restartAsked_ = false;
    bool uploadFailed_ = false;
};

}  // namespace zu::cli
