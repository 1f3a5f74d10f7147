/*
 * Members are initialised in declaration order, so each one may take those declared above it. A
 * quiet run puts the quiet dialog, boxes and NoRestart in place of the windowed ones. The tagged
 * log writes through the tee of the file log and the `--log` file.
 */
#include "platform/win32/cli/ProgramPorts.h"

namespace zu::win {

ProgramPorts::ProgramPorts(HINSTANCE module, bool quiet, std::ostream& console, const std::wstring& logFile)
    : adapters_(module),
      quiet_(quiet),
      windowDialog_(module),
      quietDialog_(console, clock_),
      watch_(quiet ? static_cast<ModalDialogRunner&>(quietDialog_) : windowDialog_,
             quiet ? static_cast<MessageBoxes&>(quietBoxes_) : windowBoxes_, adapters_.strings, console),
      update_(adapters_.updatePorts(watch_.dialog(), watch_.boxes(),
                                    quiet ? static_cast<Restarter&>(noRestart_) : windowRestarter_)),
      extraLog_(logFile),
      bothLogs_(fileLog_, &extraLog_),
      log_(bothLogs_, "zeltoupdate.exe") {}

}  // namespace zu::win
