#include "platform/win32/cli/ProgramPorts.h"

namespace zu::win {

ProgramPorts::ProgramPorts(HINSTANCE module, bool quiet, std::ostream& console)
    : adapters_(module),
      windowDialog_(module),
      quietDialog_(console, clock_),
      watch_(quiet ? static_cast<ModalDialogRunner&>(quietDialog_) : windowDialog_,
             quiet ? static_cast<MessageBoxes&>(quietBoxes_) : windowBoxes_, adapters_.strings, console),
      update_(adapters_.updatePorts(watch_.dialog(), watch_.boxes(),
                                    quiet ? static_cast<Restarter&>(noRestart_) : windowRestarter_)),
      log_(fileLog_, "zeltoupdate.exe") {}

}  // namespace zu::win
