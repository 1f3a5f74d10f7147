/*
 * Puts into words how the control will run a setup and when it counts that setup as installed,
 * from the package kind read out of the download path. describeCommandLine and describeSuccessRule
 * each branch on that kind first. describeSuccessRule calls versionUncheckable, so the "never"
 * rule and that check always agree on when a version cannot be confirmed.
 */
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
            // With no args, the command line for an installing package depends on whether its
            // product is already on the machine, so both outcomes are given instead of one line.
            if (args.empty())
                return reinstall + " when the package's product is installed (an update of it), else \"\" (a new "
                                   "product or a major upgrade)";
            break;
    }
    // A patch, or a package with args, is shown as the line the control would run, with secrets
    // masked.
    return "\"" + maskedCommandLine(effectiveCommandLine(packageKindOf(path), args, std::nullopt)) + "\"";
}

bool versionUncheckable(std::string_view path, std::string_view args, std::string_view version, bool catalogueProduct) {
    return !version.empty() && asksForInstallation(args) && packageKindOf(path) == PackageKind::Patch &&
           !catalogueProduct;
}

std::string describeSuccessRule(std::string_view path, std::string_view args, std::string_view version,
                                bool catalogueProduct) {
    const PackageKind kind = packageKindOf(path);
    if (kind == PackageKind::None) return {};
    const std::string v(version);
    if (!asksForInstallation(args))
        return "by the installer's code alone: its args remove or advertise the product" +
               (v.empty() ? std::string() : " (its version " + v + " is not checked)");
    // Example: a patch named "x.msp" with version "2.0", args that ask for installation and no
    // productCode on <catalog> gets the "never" rule.
    if (versionUncheckable(path, args, version, catalogueProduct))
        return "never: it brings version " + v + ", and a patch's product is known only from productCode on "
               "<catalog>, which is missing";
    std::string rule = "when the installer answers success";
    if (kind == PackageKind::Package) rule += " and the package's product is then installed";
    if (!v.empty())
        rule += std::string(kind == PackageKind::Package ? ", reporting" : " and the catalogue's product then reports") +
                " version " + v + " (compared on its first three fields)";
    return rule;
}

}  // namespace zu::tool
