// zeltoupdate.exe: the control's catalogues and update run from a command line or a
// scheduled task (`zeltoupdate --help`). The commands live in cli/; this file reads the
// command line, composes the Win32 ports and turns failures into exit codes.
#include <windows.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/ScheduleCommand.h"
#include "control/ZeltoUpdateControl.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/cli/ConsoleStream.h"
#include "platform/win32/cli/ProgramPorts.h"
#include "platform/win32/cli/TaskService.h"

namespace {

using namespace zu;
using namespace zu::cli;

// The full, long path of this program (the task starts it).
std::string programPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring longPath(32768, L'\0');
    const DWORD n = GetLongPathNameW(path.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (n > 0 && n < longPath.size()) path.assign(longPath.data(), n);
    return win::narrow(path);
}

// The exit code of a command that failed before it could say how.
int failureExit(const Command& command) {
    return (command.verb == Verb::Update || command.verb == Verb::Run) && !command.checkOnly ? exitcode::installFailed
                                                                                             : exitcode::failed;
}

int execute(const Command& command, std::ostream& out, std::ostream& err) {
    const win::ComApartment apartment;
    win::ProgramPorts ports(GetModuleHandleW(nullptr), command.quiet, err, win::widen(command.logFile));
    // Answers, each ended as a script host's Echo ends it.
    const Console console{out, err, "\r\n"};
    auto newControl = [&] { return std::make_unique<ZeltoUpdateControl>(ports.ports()); };
    switch (command.verb) {
        case Verb::Products: return productsCommand(*newControl(), ports.xml(), command, console);
        case Verb::Check: return checkCommand(*newControl(), ports.xml(), command, console);
        case Verb::Update: return updateCommand(*newControl(), ports.xml(), command, ports.watch(), console);
        case Verb::Run:
            if (command.checkOnly)
                return runCheckCommand(configuredProducts(ports.registry()), newControl, ports.xml(), command.format,
                                       console);
            return runCommand(configuredProducts(ports.registry()), newControl, ports.xml(), command.quiet, ports.watch(),
                              console);
        case Verb::Schedule: {
            win::TaskService scheduler;
            return scheduleCommand(scheduler, command, programPath(), console);
        }
        case Verb::Help: break;
    }
    return exitcode::usage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Text to a console through its wide API, to files and pipes as UTF-8.
    win::ConsoleStream out(STD_OUTPUT_HANDLE), err(STD_ERROR_HANDLE);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(win::narrow(std::wstring(argv[i])));
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.command) {
        err << parsed.error << "\n" << (parsed.usageOf ? usageText(*parsed.usageOf) : usageText()) << std::flush;
        return exitcode::usage;
    }
    const Command& command = *parsed.command;
    if (command.verb == Verb::Help) {
        out << (command.helpFor ? usageText(*command.helpFor) : usageText()) << std::flush;
        return exitcode::ok;
    }
    int code = failureExit(command);
    try {
        code = execute(command, out, err);
    } catch (const std::exception& e) {
        // A platform failure carries its code in its text ("... (0x80070005)").
        err << "zeltoupdate " << verbName(command.verb) << ": " << e.what() << "\n";
    }
    out.flush();
    err.flush();
    return code;
}
