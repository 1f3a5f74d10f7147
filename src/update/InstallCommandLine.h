#pragma once
// The command line the installer is given for a setup, and how it is shown in a log or a
// report without the catalogue's secrets.
#include <optional>
#include <string>
#include <string_view>

#include "update/PackageKind.h"

namespace zu {

// Reinstalls what is installed from the new package or patch: right for a patch and for a
// package that updates the product installed here (the same product code).
inline constexpr std::string_view kReinstallCommandLine = "REINSTALL=ALL REINSTALLMODE=vomus";

// What the installer is given for a setup whose catalogue `args` are `args`: `args` when
// the catalogue gives any; for a patch, the reinstall line; for a package, the reinstall
// line when its product is installed here, and an empty line when it is not (a new product
// or a major upgrade, for which the reinstall line would remove the installed product and
// install nothing). `productInstalled` is unknown when the package's product code could
// not be read: the reinstall line then, as for every setup before.
std::string effectiveCommandLine(PackageKind kind, std::string_view args, std::optional<bool> productInstalled);

// Whether a setup whose catalogue `args` are `args` asks the installer for an installation:
// the control's own command line (empty `args`) always does; `args` that remove (REMOVE
// set to anything) or advertise (ADVERTISE) do not. A setup that asks for an installation
// is counted as installed only when its product then is; the others are judged by the
// installer's code alone. Property names are compared without regard to case.
bool asksForInstallation(std::string_view args);

// `commandLine` with every PROPERTY=value keeping its name and, for the installer's own
// standard properties (REINSTALL, ADDLOCAL, TARGETDIR...), its value; other values and
// anything that is not a property become "***". A catalogue may pass secrets as
// properties, so nothing else of them reaches a log.
std::string maskedCommandLine(std::string_view commandLine);

}  // namespace zu
