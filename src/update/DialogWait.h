#pragma once
// While a transfer waits for the server, the dialog is served (its bar stays where it is)
// and a cancel the user confirms ends the wait.
#include <functional>

#include "common/HttpClient.h"
#include "update/ProgressSink.h"

namespace zu {

class DialogWait final : public TransferWait {
public:
    // `position` tells where the bar stands (in the sink's unit).
    DialogWait(ProgressSink& sink, std::function<int()> position) : sink_(sink), position_(std::move(position)) {}
    bool keepWaiting() override {
        sink_.SetPosition(position_(), true);
        return !sink_.IsCancelRequested();
    }

private:
    ProgressSink& sink_;
    std::function<int()> position_;
};

}  // namespace zu
