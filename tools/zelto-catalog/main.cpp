// zelto-catalog: the vendor's tool for setups and products catalogues.
//   lint [--strict] [--kind setups|products] FILE...   problems as "FILE:LINE: message", then a summary
//   lint --site DIR [--strict]              a whole published folder, then a summary
//   hash --packages DIR [-o OUT] FILE...    fills sha256, bytes and size of every setup
//   hash --check FILE... --packages DIR     compares them with the packages, then a summary
//   explain FILE --machine MACHINE          what the control would offer on that machine
//   sign, key new, verify                   signed catalogues (SigningCommands.h)
//   rollout FILE [--ids N] [--at TIME]      the share of machines each setup reaches
// `snapshot`, which describes a real machine, is in the Windows build (win32/SnapshotMain.cpp).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CatalogLint.h"
#include "CatalogSource.h"
#include "Explain.h"
#include "FileText.h"
#include "PackageCheck.h"
#include "PackageHash.h"
#include "Signing.h"
#include "SigningCommands.h"
#include "SiteLint.h"
#include "common/WallClock.h"
#include "trust/SignedCatalogue.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/OpenSslEcdsa.h"
#include "RolloutShare.h"
#include "catalog/SetupRollout.h"
#include "platform/portable/PortableSystem.h"

namespace {

using namespace zu::tool;

// Ordered by severity so that worse() can combine statuses with max: usage (2) outranks problems
// (1), which outranks clean (0).
constexpr int kClean = 0, kProblems = 1, kUsage = 2;

const char* const kUsageText =
    "usage: zelto-catalog lint [--strict] [--kind setups|products] FILE...\n"
    "       zelto-catalog lint --site DIR [--strict]\n"
    "       zelto-catalog hash --packages DIR [-o OUT] FILE...   (-o with one FILE only)\n"
    "       zelto-catalog hash --check FILE... --packages DIR\n"
    "       zelto-catalog explain FILE --machine MACHINE.json [--keys KEYS]\n"
    "       zelto-catalog lint --site DIR [--strict] --keys KEYS\n"
    "       zelto-catalog rollout FILE [--ids N] [--at YYYY-MM-DDThh:mm:ssZ]\n"
    "(snapshot, which writes MACHINE.json on a Windows machine, is in the Windows build, zelto-catalog.exe)\n";

// The text goes to a temporary file beside the target and is then renamed over it, so a failed
// write leaves the target as it was. The inner scope closes the stream before the rename.
bool writeFileReplacing(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".zelto-tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The same, whatever command asks: libcrypto's keys and checks, the machine's clock.
struct NativeSigning {
    // tools() hands out references to these members, so a NativeSigning must outlive every
    // SigningTools built from it. lintPublishedSite's lambda captures it by reference for that
    // reason.
    std::unique_ptr<KeyStore> keys = makeKeyStore();
    zu::OpenSslDigests digests;
    zu::OpenSslEcdsa ecdsa;
    zu::Utf8Locale locale;
    zu::SystemWallClock clock;
    SigningTools tools() { return SigningTools{*keys, digests, ecdsa, locale, clock, std::cout, std::cerr}; }
};

LintOptions lintOptions(bool strict, bool published) {
    LintOptions options;
    // The wall-clock time in seconds when the options are built; lint builds it again for each
    // file.
    options.now = static_cast<std::int64_t>(std::time(nullptr));
    options.strict = strict;
    options.published = published;
    return options;
}

// The worse of two exit statuses: usage (unreadable input) over problems over clean.
int worse(int a, int b) { return std::max(a, b); }

// `each(file, text)` for every file that can be read (its status counts); an unreadable
// one is said on stderr and makes the status "usage". The worst status.
template <class Each>
int eachReadable(const std::vector<std::string>& files, Each each) {
    int status = kClean;
    for (const std::string& file : files) {
        const auto text = readFile(file);
        if (!text) {
            std::cerr << file << ": cannot be read\n";
            status = kUsage;
            continue;
        }
        // Each file's result is combined with the worse of the statuses so far. A usage status
        // from an earlier unreadable file is never lowered.
        status = worse(status, each(file, *text));
    }
    return status;
}

int lintPublishedSite(const std::string& root, bool strict, const std::string& keysFile) {
    // The comma operator writes the message and then returns kUsage.
    if (!std::filesystem::is_directory(root)) return std::cerr << root << ": not a folder\n", kUsage;
    zu::MktimeClock clock;
    NativeSigning signing;
    SignatureCheck signatures;
    if (!keysFile.empty()) {
        const auto keyText = readFile(keysFile);
        if (!keyText) return std::cerr << keysFile << ": cannot be read\n", kUsage;
        // The key list is read once and captured by value. The signing state is captured by
        // reference and stays alive until lintSite returns.
        signatures = [&signing, keys = readKeyList(*keyText)](const std::string& bytes, const std::string& scope) {
            return signatureProblems(bytes, keys, scope, signing.tools());
        };
    }
    const SiteReport report = lintSite(root, clock, lintOptions(strict, true), signatures);
    Tally tally;
    for (const SiteReport::File& file : report.files) {
        std::cout << formatProblems(file.path, file.problems);
        tally.add(file.problems);
    }
    std::cout << summaryLine(tally, report.describe(root));
    // Only errors in the tally change the exit status. Other problems are printed and counted but
    // leave it clean.
    return tally.errors ? kProblems : kClean;
}

int lint(const std::vector<std::string>& given) {
    std::vector<std::string> args;
    bool strict = false;
    for (const std::string& arg : given) {
        // --strict is removed wherever it stands, so the --site forms below are recognised only by
        // their exact positions among the remaining arguments.
        if (arg == "--strict")
            strict = true;
        else
            args.push_back(arg);
    }
    if (args.size() == 2 && args[0] == "--site") return lintPublishedSite(args[1], strict, {});
    if (args.size() == 4 && args[0] == "--site" && args[2] == "--keys") return lintPublishedSite(args[1], strict, args[3]);
    std::optional<CatalogKind> kind;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // --site is accepted only as the exact two- or four-argument forms above. Anywhere else,
        // or mixed with files, it is a usage error.
        if (args[i] == "--site") {
            return std::cerr << kUsageText, kUsage;
        } else if (args[i] == "--kind" && i + 1 < args.size()) {
            const std::string k = args[++i];
            if (k != "setups" && k != "products") return std::cerr << kUsageText, kUsage;
            kind = k == "setups" ? CatalogKind::Setups : CatalogKind::Products;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.empty()) return std::cerr << kUsageText, kUsage;
    zu::MktimeClock clock;
    Tally tally;
    int status = eachReadable(files, [&](const std::string& file, const std::string& text) {
        const Problems problems = lintCatalog(text, kind, clock, lintOptions(strict, false));
        std::cout << formatProblems(file, problems);
        tally.add(problems);
        return hasErrors(problems) ? kProblems : kClean;
    });
    // The summary is left out when some file could not be read; each unreadable file was already
    // named on stderr.
    if (status != kUsage) std::cout << summaryLine(tally, counted(static_cast<int>(files.size()), "catalogue"));
    return status;
}


int checkHashes(const std::vector<std::string>& files, const std::string& packages) {
    if (!std::filesystem::is_directory(packages)) return std::cerr << packages << ": not a folder\n", kUsage;
    int setups = 0;
    Tally tally;
    PackageDigests digests;
    const int status = eachReadable(files, [&](const std::string& file, const std::string& text) {
        const CatalogSource source(text);
        // Malformed XML is reported with its line and gives the usage status, not the problems
        // status.
        if (!source.parsed()) {
            std::cerr << file << ":" << source.parseErrorLine() << ": not well-formed XML: " << source.parseError() << "\n";
            return kUsage;
        }
        const PackageCheck check = checkPackages(source, packages, digests);
        std::cout << formatProblems(file, check.problems);
        tally.add(check.problems);
        setups += check.setups;
        return kClean;
    });
    // A single file is named in the summary; several are counted.
    const std::string of = files.size() == 1 ? files[0] : counted(static_cast<int>(files.size()), "catalogue");
    std::cout << summaryLine(tally, counted(setups, "setup") + " of " + of + " against " + packages);
    // The summary is printed whatever the status; readable catalogues are still checked when
    // others fail.
    return worse(status, tally.errors ? kProblems : kClean);
}

int fillHashes(const std::vector<std::string>& files, const std::string& packages, const std::string& output) {
    return eachReadable(files, [&](const std::string& file, const std::string& text) {
        const HashResult result = fillPackageDigests(text, packages);
        std::cout << formatProblems(file, result.problems);
        // A catalogue with errors is left unwritten, and so is its -o target.
        if (hasErrors(result.problems)) return kProblems;
        // The rewrite is written anyway; the warning is given only when filling changed the text
        // of a catalogue that carries signature data.
        if (result.text != text && zu::readEnvelope(text).signatureData)
            std::cerr << file << ": warning: the catalogue was signed; its signatures no longer match: sign it again\n";
        const std::string target = output.empty() ? file : output;
        if (writeFileReplacing(target, result.text)) return kClean;
        std::cerr << target << ": cannot be written\n";
        return kUsage;
    });
}

int hash(const std::vector<std::string>& args) {
    std::string packages, output;
    std::vector<std::string> files;
    bool check = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--check")
            check = true;
        else if (args[i] == "--packages" && i + 1 < args.size())
            packages = args[++i];
        else if (args[i] == "-o" && i + 1 < args.size())
            output = args[++i];
        else if (args[i].rfind("-", 0) == 0)
            return std::cerr << kUsageText, kUsage;
        else
            files.push_back(args[i]);
    }
    // --check only compares, so it refuses -o, and -o names one output, so it refuses several
    // files.
    if (packages.empty() || files.empty() || (check && !output.empty()) || (!output.empty() && files.size() > 1))
        return std::cerr << kUsageText, kUsage;
    return check ? checkHashes(files, packages) : fillHashes(files, packages, output);
}

// What explain says of a catalogue's signatures: with KEYS, the verdict a control with
// those keys reaches; without, what the file carries.
std::string signatureSection(const std::string& catalogue, const std::string& keysFile, const std::string& product) {
    const zu::CatalogueEnvelope envelope = zu::readEnvelope(catalogue);
    if (keysFile.empty()) {
        if (!envelope.signatureData) return "signature: none (a machine with CatalogKeys refuses this catalogue)\n";
        if (!envelope.fields) return "signature: unreadable: " + envelope.problem + "\n";
        std::string line = "signature: serial " + std::to_string(envelope.fields->serial) + " for " +
                           envelope.fields->scope + ", expires " + envelope.fields->expires + ", by key(s)";
        // Only the first 16 characters of each key id are shown.
        for (const auto& s : envelope.signatures) line += " " + s.keyId.substr(0, 16);
        return line + " (not verified: give --keys)\n";
    }
    const auto keyText = readFile(keysFile);
    if (!keyText) throw std::runtime_error(keysFile + ": cannot be read");
    NativeSigning signing;
    std::string text;
    // Each line of the report is prefixed with "signature: ", under the scope "product:" plus the
    // product name the machine description gives.
    std::istringstream lines(reportSignatures(catalogue, readKeyList(*keyText), 1, "product:" + product, signing.tools()).text);
    for (std::string line; std::getline(lines, line);) text += "signature: " + line + "\n";
    return text;
}

int explain(const std::vector<std::string>& args) {
    std::string file, machinePath, keysFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--machine" && i + 1 < args.size())
            machinePath = args[++i];
        else if (args[i] == "--keys" && i + 1 < args.size())
            keysFile = args[++i];
        else if (file.empty())
            file = args[i];
        else
            return std::cerr << kUsageText, kUsage;
    }
    if (file.empty() || machinePath.empty()) return std::cerr << kUsageText, kUsage;
    const auto catalogue = readFile(file);
    if (!catalogue) return std::cerr << file << ": cannot be read\n", kUsage;
    const auto machineText = readFile(machinePath);
    if (!machineText) return std::cerr << machinePath << ": cannot be read\n", kUsage;
    try {
        const MachineDescription machine = parseMachineDescription(*machineText);
        // Called before either section is written, so whatever it sets is in place for both.
        applyTimeZone(machine);
        std::cout << signatureSection(*catalogue, keysFile, machine.control.productName);
        std::cout << explainEvaluation(*catalogue, machine);
    } catch (const std::exception& e) {
        std::cerr << machinePath << ": " << e.what() << "\n";
        return kUsage;
    }
    return kClean;
}

// The share of N random machines (10 000 unless --ids) each setup reaches now, or --at.
int rollout(const std::vector<std::string>& args) {
    std::string file;
    long machines = 10000;
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ids" && i + 1 < args.size()) {
            const std::string n = args[++i];
            char* end = nullptr;
            machines = std::strtol(n.c_str(), &end, 10);
            // strtol must use the whole argument, and the count must be from 1 to 10,000,000.
            // Example: "500x" leaves end at 'x', so it is refused.
            if (n.empty() || *end != '\0' || machines < 1 || machines > 10000000)
                return std::cerr << "zelto-catalog rollout: --ids takes a number from 1 to 10000000\n", kUsage;
        } else if (args[i] == "--at" && i + 1 < args.size()) {
            const auto at = zu::utcInstant(args[++i]);
            if (!at) return std::cerr << "zelto-catalog rollout: --at takes a UTC time YYYY-MM-DDThh:mm:ssZ\n", kUsage;
            now = *at;
        } else if (file.empty() && args[i].rfind("-", 0) != 0) {
            file = args[i];
        } else {
            return std::cerr << kUsageText, kUsage;
        }
    }
    if (file.empty()) return std::cerr << kUsageText, kUsage;
    const auto catalogue = readFile(file);
    if (!catalogue) return std::cerr << file << ": cannot be read\n", kUsage;
    try {
        std::cout << shareReport(simulateRollout(*catalogue, static_cast<int>(machines), now, randomInstallId));
    } catch (const std::runtime_error& e) {
        std::cerr << file << ": " << e.what() << "\n";
        return kProblems;
    }
    return kClean;
}

}  // namespace

// Each signing command gets a fresh NativeSigning that lives for the whole call.
int signing(int (*command)(const std::vector<std::string>&, const SigningTools&), const std::vector<std::string>& args) {
    NativeSigning signing;
    return command(args, signing.tools());
}

int main(int argc, char** argv) {
    // With no command the usage text is printed together with the signing commands' usage text.
    if (argc < 2) return std::cerr << kUsageText << kSigningUsage, kUsage;
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "lint") return lint(args);
        if (command == "hash") return hash(args);
        if (command == "explain") return explain(args);
        if (command == "sign") return signing(signCommand, args);
        if (command == "key") return signing(keyCommand, args);
        if (command == "verify") return signing(verifyCommand, args);
        if (command == "rollout") return rollout(args);
    } catch (const std::exception& e) {
        std::cerr << "zelto-catalog: " << e.what() << "\n";
        return kUsage;
    }
    // An unknown command falls through to here and gets the full usage text.
    std::cerr << kUsageText << kSigningUsage;
    return kUsage;
}
