/*
 * Tokens are split at blanks outside double quotes and read as NAME=value where they can be, to
 * choose the installer's command line, tell whether it installs, and mask it for a log;
 * forEachToken drives tokenEnd for every caller.
 */
#include "update/InstallCommandLine.h"

#include <cctype>
#include <utility>

#include "common/Text.h"

namespace zu {
namespace {

// Properties the installer defines itself: their values say how it installs, never a
// secret of the vendor's.
constexpr std::string_view kStandardProperties[] = {
    "ADDDEFAULT",        "ADDLOCAL",       "ADDSOURCE",      "ADVERTISE",         "ALLUSERS",
    "ARPNOMODIFY",       "ARPNOREMOVE",    "ARPNOREPAIR",    "ARPSYSTEMCOMPONENT", "COMPADDLOCAL",
    "COMPADDSOURCE",     "FILEADDDEFAULT", "FILEADDLOCAL",   "FILEADDSOURCE",     "INSTALLLEVEL",
    "LIMITUI",           "MSIFASTINSTALL", "MSIINSTALLPERUSER", "MSIRESTARTMANAGERCONTROL", "MSIDISABLERMRESTART",
    "PATCH",             "REBOOT",         "REBOOTPROMPT",   "REINSTALL",         "REINSTALLMODE",
    "REMOVE",            "TARGETDIR",      "TRANSFORMS",
};

constexpr std::string_view kMask = "***";

bool isStandardProperty(std::string_view name) {
    for (std::string_view standard : kStandardProperties)
        if (equalsIgnoreAsciiCase(name, standard)) return true;
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the token that starts at `i`: a blank outside quotes ends it; "" inside
// quotes is a quote of the value.
std::size_t tokenEnd(std::string_view text, std::size_t i) {
    bool quoted = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '"') {
            // Inside quotes a doubled quote is taken as one character of the value and leaves the
            // quoted state as it was; in `A="x ""y"" z" B` the token ends at the blank before B.
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') ++i;
            else quoted = !quoted;
        } else if (!quoted && isBlank(text[i])) {
            break;
        }
    }
    // An unclosed quote runs the token to the end of the text, since no blank can end it.
    return i;
}

// The property a token sets and its value without enclosing quotes; none for a token that
// is not NAME=value.
std::optional<std::pair<std::string_view, std::string_view>> propertyOf(std::string_view token) {
    const std::size_t equals = token.find('=');
    // A token starting with '=' has no name, and one without '=' is no property.
    if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
    std::string_view value = token.substr(equals + 1);
    // Only one enclosing pair is stripped and doubled quotes inside stay as written; a value that
    // is a lone quote is kept as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::make_pair(token.substr(0, equals), value);
}

// Calls `each` with every token of `commandLine`, in order.
template <class Each>
void forEachToken(std::string_view commandLine, Each&& each) {
    std::size_t i = 0;
    // Blanks between tokens are skipped, so `each` never gets an empty token.
    while (i < commandLine.size()) {
        if (isBlank(commandLine[i])) {
            ++i;
            continue;
        }
        const std::size_t end = tokenEnd(commandLine, i);
        each(commandLine.substr(i, end - i));
        i = end;
    }
}

std::string maskedToken(std::string_view token) {
    const std::size_t equals = token.find('=');
    if (equals == 0 || equals == std::string_view::npos) return std::string(kMask);
    const std::string_view name = token.substr(0, equals);
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return std::string(kMask);
    // Example: `REINSTALL=ALL` is kept whole, `PASSWORD="a b"` becomes `PASSWORD=***`, and `/qn`
    // becomes `***`.
    if (isStandardProperty(name)) return std::string(token);
    return std::string(name) + "=" + std::string(kMask);
}

}  // namespace

std::string effectiveCommandLine(PackageKind kind, std::string_view args, std::optional<bool> productInstalled) {
    if (!args.empty()) return std::string(args);
    // An unknown state (nullopt) does not equal false, so it falls through to the reinstall line.
    if (kind == PackageKind::Package && productInstalled == false) return {};
    return std::string(kReinstallCommandLine);
}

bool asksForInstallation(std::string_view args) {
    bool installs = true;
    forEachToken(args, [&](std::string_view token) {
        const auto property = propertyOf(token);
        // `REMOVE=""` has an empty value once its quotes are stripped, so it still counts as
        // installing; empty `args` has no token and keeps true.
        if (property && !property->second.empty() &&
            (equalsIgnoreAsciiCase(property->first, "REMOVE") || equalsIgnoreAsciiCase(property->first, "ADVERTISE")))
            installs = false;
    });
    return installs;
}

std::string maskedCommandLine(std::string_view commandLine) {
    std::string out;
    forEachToken(commandLine, [&](std::string_view token) {
        // Tokens are joined by one space, so the original spacing is lost; an empty line gives an
        // empty string.
        if (!out.empty()) out += ' ';
        out += maskedToken(token);
    });
    return out;
}

}  // namespace zu
