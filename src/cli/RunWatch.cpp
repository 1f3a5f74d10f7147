/*
 * The wrapped runner and boxes pass every call on to the ports they wrap. On the way they note a
 * cancel, the restart question and the upload-failure box, which exitCode then ranks.
 */
#include "cli/RunWatch.h"

#include "cli/ExitCodes.h"
#include "common/StringIds.h"
#include "common/Strings.h"

namespace zu::cli {

BoxAnswer QuietBoxes::show(const std::string&, const std::string&, BoxStyle style) {
    // Both question styles get "no", so the restart question is declined; any other style is a
    // notice and gets "ok".
    return style == BoxStyle::YesNo || style == BoxStyle::YesNoWarning ? BoxAnswer::No : BoxAnswer::Ok;
}

int RunWatch::Runner::runModal(DialogController& controller) {
    const int result = inner_.runModal(controller);
    if (result == dlg::resultCancel) watch_.cancelled_ = true;
    return result;
}

BoxAnswer RunWatch::Boxes::show(const std::string& text, const std::string& caption, BoxStyle style) {
    // The restart question is recognised by its exact loaded text, and it is not copied to the
    // console.
    const bool restartQuestion = text == watch_.strings_.load(sid::restartQuestion);
    if (restartQuestion) {
        watch_.restartAsked_ = true;
    } else {
        // Every file that could not be sent is told in this box.
        if (text == watch_.strings_.load(sid::uploadFailedBox)) watch_.uploadFailed_ = true;
        watch_.console_ << caption << ": " << text << "\n";
    }
    return inner_.show(text, caption, style);
}

int RunWatch::exitCode(bool succeeded) const {
    // A cancel outranks a failure, which outranks a pending restart.
    if (cancelled_) return exitcode::cancelled;
    if (!succeeded || uploadFailed_) return exitcode::installFailed;
    return restartAsked_ ? exitcode::restartNeeded : exitcode::ok;
}

}  // namespace zu::cli
