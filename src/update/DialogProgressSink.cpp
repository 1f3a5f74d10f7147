/*
 * Forwards progress calls to the ProgressDialog, keeping the current item's total and unit so that
 * positions can be clamped and the amounts line filled. The constructor selects the phase's row
 * and loads the amounts template for Upload or Download; any other phase keeps an empty template.
 */
#include "update/DialogProgressSink.h"

#include <algorithm>

#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "common/DialogView.h"
#include "update/ProgressDialog.h"

namespace zu {

DialogProgressSink::DialogProgressSink(ProgressDialog& dialog, Phase phase) : ownerDialog_(dialog) {
    ownerDialog_.SelectPhase(phase);
    if (phase == Phase::Upload) amountTemplate_ = ownerDialog_.strings().load(sid::uploadedAmounts);
    if (phase == Phase::Download) amountTemplate_ = ownerDialog_.strings().load(sid::receivedAmounts);
}

void DialogProgressSink::SetTotal(int total, const std::string& unit) {
    amountUnit_ = unit;
    itemTotal_ = total;
    ownerDialog_.SetRange(0, total);
}

void DialogProgressSink::SetStepText(const std::string& text) { ownerDialog_.SetStepText(text); }

void DialogProgressSink::SetTitle(const std::string& text) { ownerDialog_.SetHeading(text); }

int DialogProgressSink::SetPosition(int position, bool showAmounts) {
    // Clamped to the last SetTotal, so a transfer that runs past its declared size shows a full
    // bar and goes no further.
    position = std::min(position, itemTotal_);
    ownerDialog_.SetProgress(position);
    if (showAmounts) ShowAmounts(position, itemTotal_);
    ownerDialog_.PumpMessages();
    return 0;
}

int DialogProgressSink::Complete() {
    // With no total set, or one below 1, a range of 0 to 100 is set first, so the bar can still be
    // shown full.
    if (itemTotal_ < 1) SetTotal(100, "");
    ownerDialog_.SetProgress(itemTotal_);
    ownerDialog_.PumpMessages();
    return 0;
}

void DialogProgressSink::ShowAmounts(int current, int /*total: the item's own total is shown*/) {
    std::string line = amountTemplate_;
    // The placeholders take the item's own total, not the argument: 300 of 1200 in "Kb" gives "300
    // Kb" and "1200 Kb".
    replaceAll(line, "<CurrentAmount>", decimal(current) + " " + amountUnit_);
    replaceAll(line, "<TotalAmount>", decimal(itemTotal_) + " " + amountUnit_);
    ownerDialog_.SetStatusText(line);
}

void DialogProgressSink::SetStatusText(const std::string& text) { ownerDialog_.SetStatusText(text); }

void DialogProgressSink::DisableCancel() { ownerDialog_.EnableButton(false); }

void DialogProgressSink::EnableCancel() { ownerDialog_.EnableButton(true); }

bool DialogProgressSink::IsCancelRequested() { return ownerDialog_.IsCancelRequested(); }

void DialogProgressSink::CancelDialog() { ownerDialog_.CancelDialog(); }

void DialogProgressSink::ShowControl(int controlId, int showCommand) {
    ownerDialog_.ShowControl(controlId, showCommand);
}

}  // namespace zu
