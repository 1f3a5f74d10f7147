#include "cli/QuietDialog.h"

#include <utility>

namespace zu::cli {
namespace {

bool isInstallRowText(int id) { return id == dlg::installStep || id == dlg::installStatus || id == dlg::installPercent; }
bool isTransferRowText(int id) {
    return id == dlg::transferStep || id == dlg::transferStatus || id == dlg::transferPercent;
}

// The line with every run of digits as one '#': two lines of one shape differ only in
// their numbers.
std::string shapeOf(const std::string& line) {
    std::string shape;
    for (char c : line) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit) shape += c;
        else if (shape.empty() || shape.back() != '#') shape += '#';
    }
    return shape;
}

}  // namespace

int QuietDialog::runModal(DialogController& controller) {
    // Each run starts from an empty dialog.
    result_.reset();
    texts_.clear();
    pending_.clear();
    lastWritten_.clear();
    lastAt_.reset();
    controller.started(*this);
    // The run is over: leave as the user would press "Fechar".
    if (!result_) controller.leaveRequested(*this);
    flush();
    return result_.value_or(dlg::resultOk);
}

std::string QuietDialog::currentLine() const {
    auto text = [this](int id) {
        const auto it = texts_.find(id);
        return it == texts_.end() ? std::string() : it->second;
    };
    const int step = installRow_ ? dlg::installStep : dlg::transferStep;
    const int status = installRow_ ? dlg::installStatus : dlg::transferStatus;
    const int percent = installRow_ ? dlg::installPercent : dlg::transferPercent;
    std::string line = text(step);
    for (const std::string& part : {text(status), text(percent)}) {
        if (part.empty()) continue;
        if (!line.empty()) line += "  ";
        line += part;
    }
    return line;
}

void QuietDialog::setText(int controlId, const std::string& text) {
    if (controlId == dlg::heading) {
        texts_[controlId] = text;
        if (text.empty()) return;
        flush();
        write(text);
        return;
    }
    if (!isInstallRowText(controlId) && !isTransferRowText(controlId)) return;
    installRow_ = isInstallRowText(controlId);
    const int status = installRow_ ? dlg::installStatus : dlg::transferStatus;
    const int percent = installRow_ ? dlg::installPercent : dlg::transferPercent;
    // A new step starts without the amounts and percent of the one before.
    if ((controlId == dlg::transferStep || controlId == dlg::installStep) && texts_[controlId] != text) {
        texts_[status].clear();
        texts_[percent].clear();
    }
    texts_[controlId] = text;
    const std::string line = currentLine();
    // A percent alone (no step, no status) says nothing a line before did not.
    const int step = installRow_ ? dlg::installStep : dlg::transferStep;
    if (texts_[step].empty() && texts_[status].empty()) return;
    if (line.empty() || line == lastWritten_) return;
    // A line of another kind than the one waiting (a new step, a result) first lets the
    // waiting one out: the last amounts of a file are always shown.
    if (!pending_.empty() && shapeOf(line) != shapeOf(pending_)) flush();
    // Lines that only move the numbers come at most once per interval; any other at once.
    if (shapeOf(line) == shapeOf(lastWritten_) && lastAt_ && clock_.now() - *lastAt_ < interval_) {
        pending_ = line;
        return;
    }
    pending_.clear();
    write(line);
}

void QuietDialog::write(const std::string& line) {
    console_ << line << "\n";
    lastWritten_ = line;
    lastAt_ = clock_.now();
}

void QuietDialog::flush() {
    const std::string line = std::exchange(pending_, std::string());
    if (!line.empty() && line != lastWritten_) write(line);
}

}  // namespace zu::cli
