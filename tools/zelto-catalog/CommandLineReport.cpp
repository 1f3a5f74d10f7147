#include "CommandLineReport.h"

#include "update/InstallCommandLine.h"
#include "update/PackageKind.h"

namespace zu::tool {

std::string describeCommandLine(std::string_view path, std::string_view args) {
    const std::string reinstall = "\"" + std::string(kReinstallCommandLine) + "\"";
    switch (packageKindOf(path)) {
        case PackageKind::None:
            return "none: the name holds neither \".msp\" nor \".msi\", so the file is not run and the setup fails "
                   "with code 1636";
        case PackageKind::Patch: break;
        case PackageKind::Package:
            if (args.empty())
                return reinstall + " when the package's product is installed (an update of it), else \"\" (a new "
                                   "product or a major upgrade)";
            break;
    }
    return "\"" + maskedCommandLine(effectiveCommandLine(packageKindOf(path), args, std::nullopt)) + "\"";
}

}  // namespace zu::tool
