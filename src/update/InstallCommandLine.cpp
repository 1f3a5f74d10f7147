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

// The installer's own properties that load a file or name a folder.
constexpr std::string_view kFileProperties[] = {"TRANSFORMS", "PATCH",      "MSIPATCHREMOVE", "TARGETDIR",
                                                "ROOTDRIVE",  "SOURCEDIR",  "SOURCELIST",     "PRIMARYFOLDER"};
constexpr std::string_view kFolderSuffixes[] = {"DIR", "FOLDER", "PATH", "LOCATION"};

bool endsWithIgnoreAsciiCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalsIgnoreAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

bool namesFileOrFolder(std::string_view name, std::string_view value) {
    if (value.find_first_of("\\/:") != std::string_view::npos) return true;
    for (std::string_view property : kFileProperties)
        if (equalsIgnoreAsciiCase(name, property)) return true;
    for (std::string_view suffix : kFolderSuffixes)
        if (endsWithIgnoreAsciiCase(name, suffix)) return true;
    return false;
}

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
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') ++i;
            else quoted = !quoted;
        } else if (!quoted && isBlank(text[i])) {
            break;
        }
    }
    return i;
}

// The property a token sets and its value without enclosing quotes; none for a token that
// is not NAME=value.
std::optional<std::pair<std::string_view, std::string_view>> propertyOf(std::string_view token) {
    const std::size_t equals = token.find('=');
    if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
    std::string_view value = token.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::make_pair(token.substr(0, equals), value);
}

// The tokens of a command line, in order: runs of characters that blanks outside quotes
// separate.
std::vector<std::string_view> tokensOf(std::string_view commandLine) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < commandLine.size()) {
        if (isBlank(commandLine[i])) {
            ++i;
            continue;
        }
        const std::size_t end = tokenEnd(commandLine, i);
        tokens.push_back(commandLine.substr(i, end - i));
        i = end;
    }
    return tokens;
}

std::string maskedToken(std::string_view token) {
    const std::size_t equals = token.find('=');
    if (equals == 0 || equals == std::string_view::npos) return std::string(kMask);
    const std::string_view name = token.substr(0, equals);
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return std::string(kMask);
    if (isStandardProperty(name)) return std::string(token);
    return std::string(name) + "=" + std::string(kMask);
}

}  // namespace

std::string effectiveCommandLine(PackageKind kind, std::string_view args, std::optional<bool> productInstalled) {
    if (!args.empty()) return std::string(args);
    if (kind == PackageKind::Package && productInstalled == false) return {};
    return std::string(kReinstallCommandLine);
}

bool asksForInstallation(std::string_view args) {
    for (const std::string_view token : tokensOf(args)) {
        const auto property = propertyOf(token);
        if (property && !property->second.empty() &&
            (equalsIgnoreAsciiCase(property->first, "REMOVE") || equalsIgnoreAsciiCase(property->first, "ADVERTISE")))
            return false;
    }
    return true;
}

std::vector<std::string> fileProperties(std::string_view commandLine) {
    std::vector<std::string> names;
    for (const std::string_view token : tokensOf(commandLine)) {
        const std::size_t equals = token.find('=');
        const std::string_view name = equals == std::string_view::npos ? token : token.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? token : token.substr(equals + 1);
        if (equals == std::string_view::npos || namesFileOrFolder(name, value)) names.emplace_back(name);
    }
    return names;
}

std::string maskedCommandLine(std::string_view commandLine) {
    std::string out;
    for (const std::string_view token : tokensOf(commandLine)) {
        if (!out.empty()) out += ' ';
        out += maskedToken(token);
    }
    return out;
}

}  // namespace zu
