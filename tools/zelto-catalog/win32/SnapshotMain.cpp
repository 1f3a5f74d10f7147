// zelto-catalog.exe: the Windows build of the vendor's catalogue tool.
//   snapshot [SETUPS.xml] [--products PRODUCTS.xml] [--product NAME] [--version V]
//            [--catalog-url URL] [--upload-url URL] [--out FILE]
// writes the machine description that `zelto-catalog explain` (native build) reads;
//   sign, key new, verify
// sign catalogues on a Windows release machine, with CNG (SigningCommands.h).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "MachineWriter.h"
#include "Signing.h"
#include "SigningCommands.h"
#include "Snapshot.h"
#include "state/Ports.h"
#include "common/WallClock.h"
#include "platform/win32/BCryptEcdsa.h"
#include "common/ComError.h"
#include "common/Strings.h"
#include "platform/win32/BCryptDigest.h"
#include "platform/win32/ComSupport.h"
#include "platform/win32/MsXmlDom.h"
#include "platform/win32/MsiInstaller.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32System.h"
#include "win32/MachineTimeZone.h"

namespace {

using namespace zu::tool;

// Exit codes: kClean for success; every failure (bad arguments, unreadable catalogue, failed
// write, caught exception) returns kUsage.
constexpr int kClean = 0, kUsage = 2;

// The %s placeholder is where usage() splices in kSigningUsage, so the signing commands' lines
// appear between the snapshot lines and the closing note.
const char* const kUsageText =
    "usage: zelto-catalog snapshot [SETUPS.xml] [--products PRODUCTS.xml] [--product NAME] [--version V]\n"
    "                              [--catalog-url URL] [--upload-url URL] [--out FILE]\n"
    "%s"
    "The Windows build has snapshot, sign, key new and verify; lint, hash and explain are in the native build.\n";

std::string usage() {
    std::string text = kUsageText;
    // find must succeed: if the %s were removed from kUsageText, find would return npos and
    // replace would throw std::out_of_range.
    text.replace(text.find("%s"), 2, kSigningUsage);
    return text;
}

// The machine's texts are in the ANSI code page, the description in UTF-8.
std::string ansiToUtf8(const std::string& text) { return zu::win::narrow(zu::win::widen(text), CP_UTF8); }

// A catalogue file is UTF-8 (a byte-order mark is dropped); the control's core gets it in
// the ANSI code page, as the control gets a catalogue from XMLHTTP.
std::optional<std::string> readCatalogue(const std::wstring& path) {
    // Opened in binary so the bytes, line ends included, reach the conversion unchanged.
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return std::nullopt;
    std::string bytes;
    char block[65536];
    // fread returns 0 both at end of file and on error, so the loop stops either way and ferror
    // below tells the two apart.
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    // rfind with position 0 only matches at the start, so a byte-order mark is dropped only as the
    // first three bytes.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    return zu::win::narrow(zu::win::widen(bytes, CP_UTF8));
}

// An empty path means stdout, switched to binary so that "\n" is not turned into "\r\n" by the C
// runtime.
bool writeOut(const std::wstring& path, const std::string& text) {
    if (path.empty()) {
        _setmode(_fileno(stdout), _O_BINARY);
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    }
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose runs even when fwrite fell short, so the file is always closed; a failing close,
    // which may flush buffered data, also counts as failure.
    return std::fclose(file) == 0 && written;
}

int snapshot(const std::vector<std::wstring>& args) {
    std::wstring setupsPath, productsPath, outPath;
    SnapshotRequest request;
    struct Option {
        const wchar_t* name;
        std::string* text;
    };
    const Option options[] = {{L"--product", &request.control.productName},
                              {L"--version", &request.control.productVersion},
                              {L"--catalog-url", &request.control.catalogURL},
                              {L"--upload-url", &request.control.uploadURL}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option given as the last argument has no value; it then falls through to the later
        // branches and, since it starts with '-', ends in usage, e.g. "snapshot a.xml --out".
        const bool hasValue = i + 1 < args.size();
        if (args[i] == L"--products" && hasValue) {
            productsPath = args[++i];
        } else if (args[i] == L"--out" && hasValue) {
            outPath = args[++i];
        } else if (const Option* o = std::find_if(std::begin(options), std::end(options),
                                                  [&](const Option& o) { return args[i] == o.name; });
                   o != std::end(options) && hasValue) {
            *o->text = zu::win::narrow(args[++i]);
        } else if (setupsPath.empty() && !args[i].empty() && args[i][0] != L'-') {
            // Only the first bare argument is the setups path; a second one, or an empty argument,
            // reaches the usage branch.
            setupsPath = args[i];
        } else {
            // The comma operator prints the usage text, then returns kUsage.
            return std::cerr << usage(), kUsage;
        }
    }
    // A setups catalogue is evaluated for a product; a products catalogue alone needs none.
    if ((setupsPath.empty() && productsPath.empty()) || (!setupsPath.empty() && request.control.productName.empty()))
        return std::cerr << usage(), kUsage;
    // Each given path is read into its request field; an empty file is reported as unreadable just
    // like a missing one.
    for (const auto& [path, text] : {std::pair{&setupsPath, &request.setupsCatalogue},
                                     std::pair{&productsPath, &request.productsCatalogue}}) {
        if (path->empty()) continue;
        const auto catalogue = readCatalogue(*path);
        if (!catalogue || catalogue->empty())
            return std::cerr << ansiToUtf8(zu::win::narrow(*path)) << ": cannot be read\n", kUsage;
        *text = *catalogue;
    }

    // Locals are destroyed in reverse order, so the COM apartment, made first, outlives the MSXML,
    // MSI and other objects built after it.
    zu::win::ComApartment apartment;
    zu::MsXmlFactory xml;
    zu::Win32Registry registry;
    zu::Win32FileSystem files;
    zu::CrtClock clock;
    zu::MsiInstaller installer;
    zu::BuiltinStrings strings;
    zu::AnsiLocale locale;
    zu::BCryptDigests digests;
    zu::ShellFolders shell;
    // Set before takeSnapshot, which receives the request.
    request.appData = shell.appDataFolder();
    MachineDescription description = takeSnapshot(request, {.xml = &xml,
                                                            .registry = &registry,
                                                            .files = &files,
                                                            .clock = &clock,
                                                            .installer = &installer,
                                                            .strings = &strings,
                                                            .locale = &locale,
                                                            .digests = &digests});
    // Filled in after takeSnapshot, so this value replaces anything the snapshot left in timeZone.
    description.timeZone = machineTimeZone();
    // Only a warning: the description is still written and the exit code is unchanged.
    if (runtimeReadsTz())
        std::cerr << "zelto-catalog: warning: TZ is set; the control's C runtime reads it instead of the time zone "
                     "written here\n";

    // The writer gets ansiToUtf8 to turn the machine's ANSI texts into UTF-8 as it writes them.
    if (!writeOut(outPath, writeMachineDescription(description, ansiToUtf8)))
        return std::cerr << "zelto-catalog: the description cannot be written\n", kUsage;
    // The summary goes to stderr, so stdout carries only the description when --out is not given.
    std::cerr << "snapshot: " << description.keys.size() << " key(s), " << description.files.size()
              << " file(s) and folder(s), " << description.products.size() << " product(s)\n";
    return kClean;
}


// The signing commands, on CNG, with their words in UTF-8 (file names keep every letter).
int signing(int (*command)(const std::vector<std::string>&, const SigningTools&), int argc, wchar_t** argv) {
    std::vector<std::string> args;
    // Arguments start at argv[2], after the program and the command word; "key new" thus passes
    // ["new"] to keyCommand.
    for (int i = 2; i < argc; ++i) args.push_back(zu::win::narrow(std::wstring(argv[i]), CP_UTF8));
    // Binary stdout keeps signing output byte for byte, without "\r\n" translation.
    _setmode(_fileno(stdout), _O_BINARY);
    const auto keys = makeKeyStore();
    zu::BCryptDigests digests;
    zu::BCryptEcdsa ecdsa;
    zu::AnsiLocale locale;
    zu::SystemWallClock clock;
    // The tools are locals passed by reference, valid only for this call.
    return command(args, SigningTools{*keys, digests, ecdsa, locale, clock, std::cout, std::cerr});
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // With no command word the empty string falls through to the usage branch below.
    const std::wstring command = argc >= 2 ? argv[1] : L"";
    // Only "--help" as the sole argument prints usage to stdout with success; elsewhere usage goes
    // to stderr with kUsage.
    if (argc == 2 && command == L"--help") return std::cout << usage(), kClean;
    try {
        if (command == L"sign") return signing(signCommand, argc, argv);
        if (command == L"key") return signing(keyCommand, argc, argv);
        if (command == L"verify") return signing(verifyCommand, argc, argv);
        if (command != L"snapshot") return std::cerr << usage(), kUsage;
        return snapshot(std::vector<std::wstring>(argv + 2, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "zelto-catalog: " << e.what() << "\n";
        return kUsage;
    }
}
