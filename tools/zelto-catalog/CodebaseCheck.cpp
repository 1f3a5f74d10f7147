/*
 * Checks the <object> tags of an HTML page against the cabinets the site holds. checkCodebases
 * scans the page once and reads each tag's codebase and classid with attributeOf. For each
 * codebase, an ObjectCheck resolves the cabinet through the SiteFileFinder and reads it with
 * Cabinet. It takes the FileVersion that the cabinet's .inf gives for the classid (infFileVersion)
 * and compares it with the codebase's #version=. Every finding lands in one shared Problems list
 * as an error or a warning on the tag's line.
 */
#include "CodebaseCheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <string_view>

#include "Cabinet.h"
#include "FileText.h"

namespace zu::tool {

namespace {

using Version = std::array<unsigned long, 4>;

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    // An all-blank text trims to "" instead of calling substr with npos.
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "{87B6...}", "clsid:87b6..." and "87B6..." name the same class.
std::string classKey(std::string text) {
    // Example: " clsid:{ab} " becomes "CLSID:{AB}", then "{AB}", then "AB".
    text = upperCase(trimmed(text));
    if (text.rfind("CLSID:", 0) == 0) text.erase(0, 6);
    text.erase(std::remove(text.begin(), text.end(), '{'), text.end());
    text.erase(std::remove(text.begin(), text.end(), '}'), text.end());
    return text;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "1,0,0,15" (blanks allowed around the numbers): the four fields a browser compares.
std::optional<Version> parseVersion(const std::string& text) {
    Version v{};
    std::size_t at = 0;
    const auto blanks = [&] {
        while (at < text.size() && isBlank(text[at])) ++at;
    };
    for (std::size_t field = 0; field < 4; ++field) {
        blanks();
        if (field > 0) {
            if (at == text.size() || text[at] != ',') return std::nullopt;
            ++at;
            blanks();
        }
        const std::size_t start = at;
        unsigned long value = 0;
        while (at < text.size() && isDigit(text[at]) && at - start < 5) value = value * 10 + (text[at++] - '0');
        // Fails when a field has no digit, or when a digit still follows after five.
        if (at == start || (at < text.size() && isDigit(text[at]))) return std::nullopt;
        v[field] = value;
    }
    blanks();
    // Anything but blanks after the fourth field rejects the whole text.
    return at == text.size() ? std::optional<Version>(v) : std::nullopt;
}

std::string versionText(const Version& v) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," + std::to_string(v[3]);
}

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '-' || c == '.'; }

// The value of the first attribute `name` (any case) written name=value in the tag's text,
// the value quoted with " or ', or bare; "" when there is none. One pass over the tag.
std::string attributeOf(std::string_view tag, const std::string& name) {
    const std::string wanted = upperCase(name);
    std::size_t at = 0;
    while (at < tag.size()) {
        // Characters outside names, such as "<", blanks and stray symbols, are stepped over one at
        // a time.
        if (!isNameStart(tag[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < tag.size() && isNameChar(tag[at])) ++at;
        const std::string attribute = upperCase(std::string(tag.substr(start, at - start)));
        std::size_t eq = at;
        while (eq < tag.size() && isBlank(tag[eq])) ++eq;
        // A name with no "=" after it, such as the tag name "object" or a bare attribute, is
        // passed over; at already points past it.
        if (eq == tag.size() || tag[eq] != '=') continue;
        std::size_t value = eq + 1;
        while (value < tag.size() && isBlank(tag[value])) ++value;
        // "name=" at the very end of the tag has no value, and nothing can follow it.
        if (value == tag.size()) return "";
        std::size_t end;
        std::string text;
        if (tag[value] == '"' || tag[value] == '\'') {
            end = tag.find(tag[value], value + 1);
            if (end == std::string_view::npos) {  // an unclosed quote: no value, and nothing after it
                at = tag.size();
                continue;
            }
            text = std::string(tag.substr(value + 1, end - value - 1));
            ++end;
        } else {
            end = value;
            while (end < tag.size() && !isBlank(tag[end]) && tag[end] != '"' && tag[end] != '\'' && tag[end] != '>') ++end;
            // A value that starts with a character ending bare values, such as ">", is empty. The
            // scan resumes at that character.
            if (end == value) {
                at = value;
                continue;
            }
            text = std::string(tag.substr(value, end - value));
        }
        // Names are compared in upper case, and the first match wins even when a later attribute
        // has the same name.
        if (attribute == wanted) return text;
        at = end;
    }
    return "";
}

// Whether an <object tag starts at `at` (any case, followed by no name character).
bool objectTagAt(std::string_view html, std::size_t at) {
    constexpr std::string_view kOpen = "<object";
    // Guards reading past the end; callers pass only positions of a "<" inside the page.
    if (html.size() - at < kOpen.size()) return false;
    for (std::size_t i = 0; i < kOpen.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(html[at + i])) != kOpen[i]) return false;
    const std::size_t after = at + kOpen.size();
    // "<object>" and "<object " match, while "<objects" or "<object-x" do not.
    return after == html.size() || !(isNameChar(html[after]) || html[after] == '_');
}

// The version the cabinet installs for `classid`, read from the .inf inside it.
Version cabinetVersion(const std::filesystem::path& cab, const std::string& classid) {
    const auto bytes = readFile(cab);
    if (!bytes) throw std::runtime_error(cab.string() + " cannot be read");
    const Cabinet cabinet(*bytes);
    for (const Cabinet::Entry& entry : cabinet.entries()) {
        const std::string name = upperCase(entry.name);
        // Only the first entry ending in .inf (any case) is used. The loop returns or throws on
        // it, so any later .inf is never read.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".INF") != 0) continue;
        const auto version = infFileVersion(cabinet.read(entry), classid);
        if (!version) throw std::runtime_error(cab.string() + " installs no control of class " + classid);
        const auto parsed = parseVersion(*version);
        if (!parsed) throw std::runtime_error(cab.string() + ": FileVersion \"" + *version + "\" is not a,b,c,d");
        return *parsed;
    }
    throw std::runtime_error(cab.string() + " holds no .inf: the browser cannot install it");
}

class ObjectCheck {
public:
    ObjectCheck(int line, const SiteFileFinder& find, Problems& problems)
        : line_(line), find_(find), problems_(problems) {}

    // Each step returns at its first finding, so a tag gets at most one problem.
    void check(const std::string& classid, const std::string& codebase) {
        if (classid.empty()) return warning("an <object> with a codebase but no classid: the codebase is not checked");
        const auto hash = codebase.find('#');
        const std::string address = codebase.substr(0, hash);
        // A scheme such as "http:" or a leading "//" puts the cabinet on another site.
        if (address.find(':') != std::string::npos || address.rfind("//", 0) == 0)
            return warning("codebase " + address + " is outside the site: its version is not checked");
        // "cabs/dic.cab" gives "dic.cab". With no "/", npos + 1 wraps to 0 and the whole address
        // is kept.
        const std::string name = address.substr(address.find_last_of('/') + 1);
        const auto cab = find_(name);
        if (!cab) return error("codebase names " + name + ", which the site does not hold: browsers cannot install the control");
        const std::string asked = hash == std::string::npos ? "" : codebase.substr(hash + 1);
        // The prefix is matched in any case. substr(8) drops the 8 characters of "version=", so
        // "#Version=1,0,0,15" yields "1,0,0,15".
        if (upperCase(asked).rfind("VERSION=", 0) != 0)
            return warning("codebase has no #version=: a browser with any version of the control never fetches " + name);
        const auto version = parseVersion(asked.substr(8));
        if (!version) return error("codebase version \"" + asked.substr(8) + "\" is not four numbers a,b,c,d");
        Version installed{};
        // A failure to read the cabinet or its .inf becomes an error on this tag's line, so the
        // scan of the page goes on.
        try {
            installed = cabinetVersion(*cab, classid);
        } catch (const std::exception& e) {
            return error(e.what());
        }
        // Any difference in the four fields is an error, whichever side is higher.
        if (*version != installed)
            error("codebase asks for version " + versionText(*version) + " but " + name + " installs " +
                  versionText(installed) + ": browsers are not updated, or fetch it on every visit");
    }

private:
    // The flag is false for an error and true for a warning.
    void error(std::string m) { problems_.push_back({line_, false, std::move(m)}); }
    void warning(std::string m) { problems_.push_back({line_, true, std::move(m)}); }

    int line_;
    // References only: each ObjectCheck is a temporary inside checkCodebases, so these never
    // outlive the finder and the list it fills.
    const SiteFileFinder& find_;
    Problems& problems_;
};

}  // namespace

// Sections are scanned in order. A section matches when its CLSID equals clsid after classKey, and
// its FileVersion is returned when the next section header or the end of text is reached. CLSID
// and FileVersion may come in either order within a section.
std::optional<std::string> infFileVersion(const std::string& inf, const std::string& clsid) {
    std::istringstream lines(inf);
    std::string line;
    std::string version;
    bool inClass = false;
    const auto finish = [&]() -> std::optional<std::string> {
        if (inClass && !version.empty()) return version;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        line = trimmed(line);
        // Blank lines and lines starting with ";" are comments.
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (auto found = finish()) return found;
            inClass = false;
            version.clear();
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = upperCase(trimmed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        // A later CLSID line in the same section overrides an earlier one.
        if (key == "CLSID") inClass = classKey(value) == classKey(clsid);
        if (key == "FILEVERSION") version = value;
    }
    // The last section has no header after it, so it is finished here.
    return finish();
}

// One pass over the page: each <object ...> tag (up to its first ">") is read once, and
// the line count moves forward with the scan.
CodebaseCheck checkCodebases(const std::string& html, const SiteFileFinder& find) {
    CodebaseCheck result;
    const std::string_view page(html);
    int line = 1;
    std::size_t counted = 0;  // newlines are counted up to here
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        if (!objectTagAt(page, at)) continue;
        const std::size_t close = page.find('>', at);
        // No ">" anywhere after this point means no later tag can close either.
        if (close == std::string_view::npos) break;  // a tag never closed is no tag
        const std::string_view tag = page.substr(at, close + 1 - at);
        line += static_cast<int>(std::count(page.begin() + static_cast<long>(counted), page.begin() + static_cast<long>(at), '\n'));
        counted = at;
        const std::string codebase = attributeOf(tag, "codebase");
        // An <object> without a codebase is neither counted nor checked.
        if (!codebase.empty()) {
            ++result.codebases;
            ObjectCheck(line, find, result.problems).check(attributeOf(tag, "classid"), codebase);
        }
        // The loop resumes after this tag's ">", so a "<" inside its attribute values is not taken
        // for a new tag.
        at = close;
    }
    return result;
}

}  // namespace zu::tool
