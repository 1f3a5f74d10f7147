// zeltoupdate.exe: the control's catalogues and update run from a command line or a
// scheduled task (`zeltoupdate --help`). The commands live in cli/; this file reads the
// command line, composes the Win32 ports and turns failures into exit codes.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/ScheduleCommand.h"
#include "control/ZeltoUpdateControl.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/cli/ProgramPorts.h"
#include "platform/win32/cli/TaskService.h"

namespace {

using namespace zu;
using namespace zu::cli;

// The exit code of a command that failed before it could say how.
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

int failureExit(Verb verb) { return verb == Verb::Update || verb == Verb::Run ? exitcode::installFailed : exitcode::failed; }

int execute(const Command& command) {
    const win::ComApartment apartment;
    win::ProgramPorts ports(GetModuleHandleW(nullptr), command.quiet, std::cerr);
    // Answers as bytes, each ended as a script host's Echo ends it.
    const Console console{std::cout, std::cerr, "\r\n"};
    auto newControl = [&] { return std::make_unique<ZeltoUpdateControl>(ports.ports()); };
    switch (command.verb) {
        case Verb::Products: return productsCommand(*newControl(), ports.xml(), command, console);
        case Verb::Check: return checkCommand(*newControl(), ports.xml(), command, console);
        case Verb::Update: return updateCommand(*newControl(), ports.xml(), command, ports.watch(), console);
        case Verb::Run:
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
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(win::narrow(std::wstring(argv[i])));
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.command) {
        std::cerr << parsed.error << "\n" << (parsed.usageOf ? usageText(*parsed.usageOf) : usageText());
        return exitcode::usage;
    }
    const Command& command = *parsed.command;
    if (command.verb == Verb::Help) {
        std::cout << (command.helpFor ? usageText(*command.helpFor) : usageText());
        return exitcode::ok;
    }
    try {
        const int code = execute(command);
        std::cout.flush();
        return code;
    } catch (const std::exception& e) {
        // A platform failure carries its code in its text ("... (0x80070005)").
        std::cerr << "zeltoupdate " << verbName(command.verb) << ": " << e.what() << "\n";
    }
    return failureExit(command.verb);
}
