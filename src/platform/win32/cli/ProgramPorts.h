#pragma once
// The program's ports: the Win32 adapters every front end shares, no page (requests gated
// by the machine's allow-list), catalogues that count only when answered with 2xx, the log tagged with the program's name, and either the
// control's windows or the quiet dialog and boxes, watched for the run's outcome.
#include <windows.h>

#include <ostream>

#include "cli/NoRestart.h"
#include "cli/QuietDialog.h"
#include "cli/QuietInstaller.h"
#include "cli/LogTee.h"
#include "cli/RunWatch.h"
#include "cli/SuccessfulAnswers.h"
#include "cli/TaggedLog.h"
#include "cli/UnattendedSite.h"
#include "common/MonotonicClock.h"
#include "platform/win32/Win32Adapters.h"
#include "platform/win32/Win32DiagnosticLog.h"
#include "platform/win32/Win32ProgressDialog.h"
#include "platform/win32/Win32Restarter.h"
#include "platform/win32/cli/AppendedLog.h"

namespace zu::win {

class ProgramPorts {
public:
    // `module` holds the string table and dialog 201; progress and reasons go to `console`;
    // the log's lines also go to `logFile` when it is given.
    ProgramPorts(HINSTANCE module, bool quiet, std::ostream& console, const std::wstring& logFile = {});
    ProgramPorts(const ProgramPorts&) = delete;
    ProgramPorts& operator=(const ProgramPorts&) = delete;

    Ports ports() { return adapters_.ports(update_, site_, &log_, &catalogues_, quiet_ ? &quietInstaller_ : nullptr); }
    cli::RunWatch& watch() { return watch_; }
    XmlFactory& xml() { return adapters_.xml; }
    Registry& registry() { return adapters_.registry; }

private:
    Win32Adapters adapters_;
    // Catalogues answered with another status than 2xx are not obtained.
    cli::SuccessfulAnswers catalogues_{adapters_.download};
    // A quiet run: the installer shows no window either (an error box would wait forever).
    bool quiet_;
    cli::QuietInstaller quietInstaller_{adapters_.installer};
    Win32DialogRunner windowDialog_;
    Win32MessageBoxes windowBoxes_;
    Win32Restarter windowRestarter_;
    SteadyClock clock_;
    cli::QuietDialog quietDialog_;
    cli::QuietBoxes quietBoxes_;
    cli::NoRestart noRestart_;
    cli::RunWatch watch_;
    UpdatePorts update_;
    cli::UnattendedSite site_;
    Win32DiagnosticLog fileLog_;
    AppendedLog extraLog_;
    cli::LogTee bothLogs_;
    cli::TaggedLog log_;
};

}  // namespace zu::win
