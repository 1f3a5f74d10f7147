#pragma once
// The update run without a window: the progress dialog's logic drives this view, which
// writes what the dialog would show to a console, one line per change of step or result
// and the moving amounts at most once per interval; questions the dialog would ask are
// answered "no" (the run never offers to leave).
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "common/MonotonicClock.h"
#include "common/DialogView.h"

namespace zu::cli {

class QuietDialog final : public ModalDialogRunner, private DialogView {
public:
    // Progress lines go to `console`; lines that only move numbers come at most once per
    // `interval` of `clock`.
    QuietDialog(std::ostream& console, MonotonicClock& clock,
                std::chrono::milliseconds interval = std::chrono::milliseconds(250))
        : console_(console), clock_(clock), interval_(interval) {}

    int runModal(DialogController& controller) override;

private:
    // DialogView
    void showWindow() override {}
    std::string caption() override { return "zeltoupdate"; }
    void setText(int controlId, const std::string& text) override;
    void showControl(int, int) override {}
    void enableControl(int, bool) override {}
    void setBarRange(int, int, int) override {}
    void setBarPosition(int, int) override {}
    BoxAnswer ask(const std::string&, const std::string&, BoxStyle) override { return BoxAnswer::No; }
    void pumpMessages() override {}
    void endDialog(int result) override {
        if (!result_) result_ = result;
    }

    // The line of the row (transfer or install) that changed last.
    std::string currentLine() const;
    void write(const std::string& line);
    // Writes the line held back by the rate limit, if any.
    void flush();

    std::ostream& console_;
    MonotonicClock& clock_;
    std::chrono::milliseconds interval_;
    std::map<int, std::string> texts_;
    bool installRow_ = false;
    std::string pending_;  // a line not written yet (rate limit)
    std::string lastWritten_;
    std::optional<std::chrono::milliseconds> lastAt_;
    std::optional<int> result_;
};

}  // namespace zu::cli
