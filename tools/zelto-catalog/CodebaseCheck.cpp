#include "CodebaseCheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>
#include <sstream>

#include "Cabinet.h"
#include "FileText.h"

namespace zu::tool {

namespace {

using Version = std::array<unsigned long, 4>;

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "{87B6...}", "clsid:87b6..." and "87B6..." name the same class.
std::string classKey(std::string text) {
    text = upperCase(trimmed(text));
    if (text.rfind("CLSID:", 0) == 0) text.erase(0, 6);
    text.erase(std::remove(text.begin(), text.end(), '{'), text.end());
    text.erase(std::remove(text.begin(), text.end(), '}'), text.end());
    return text;
}

// "1,0,0,15" (blanks allowed around the numbers): the four fields a browser compares.
std::optional<Version> parseVersion(const std::string& text) {
    static const std::regex form(R"(\s*(\d{1,5})\s*,\s*(\d{1,5})\s*,\s*(\d{1,5})\s*,\s*(\d{1,5})\s*)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return std::nullopt;
    Version v{};
    for (std::size_t i = 0; i < 4; ++i) v[i] = std::stoul(m[i + 1].str());
    return v;
}

std::string versionText(const Version& v) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," + std::to_string(v[3]);
}

std::string attributeOf(const std::string& tag, const std::string& name) {
    static const std::regex attribute(R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re");
    for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it)
        if (upperCase((*it)[1].str()) == upperCase(name))
            return (*it)[2].matched ? (*it)[2].str() : (*it)[3].matched ? (*it)[3].str() : (*it)[4].str();
    return "";
}

// The version the cabinet installs for `classid`, read from the .inf inside it.
Version cabinetVersion(const std::filesystem::path& cab, const std::string& classid) {
    const auto bytes = readFile(cab);
    if (!bytes) throw std::runtime_error(cab.string() + " cannot be read");
    const Cabinet cabinet(*bytes);
    for (const Cabinet::Entry& entry : cabinet.entries()) {
        const std::string name = upperCase(entry.name);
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

    void check(const std::string& classid, const std::string& codebase) {
        if (classid.empty()) return warning("an <object> with a codebase but no classid: the codebase is not checked");
        const auto hash = codebase.find('#');
        const std::string address = codebase.substr(0, hash);
        if (address.find(':') != std::string::npos || address.rfind("//", 0) == 0)
            return warning("codebase " + address + " is outside the site: its version is not checked");
        const std::string name = address.substr(address.find_last_of('/') + 1);
        const auto cab = find_(name);
        if (!cab) return error("codebase names " + name + ", which the site does not hold: browsers cannot install the control");
        const std::string asked = hash == std::string::npos ? "" : codebase.substr(hash + 1);
        if (upperCase(asked).rfind("VERSION=", 0) != 0)
            return warning("codebase has no #version=: a browser with any version of the control never fetches " + name);
        const auto version = parseVersion(asked.substr(8));
        if (!version) return error("codebase version \"" + asked.substr(8) + "\" is not four numbers a,b,c,d");
        Version installed{};
        try {
            installed = cabinetVersion(*cab, classid);
        } catch (const std::exception& e) {
            return error(e.what());
        }
        if (*version != installed)
            error("codebase asks for version " + versionText(*version) + " but " + name + " installs " +
                  versionText(installed) + ": browsers are not updated, or fetch it on every visit");
    }

private:
    void error(std::string m) { problems_.push_back({line_, false, std::move(m)}); }
    void warning(std::string m) { problems_.push_back({line_, true, std::move(m)}); }

    int line_;
    const SiteFileFinder& find_;
    Problems& problems_;
};

}  // namespace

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
        if (key == "CLSID") inClass = classKey(value) == classKey(clsid);
        if (key == "FILEVERSION") version = value;
    }
    return finish();
}

CodebaseCheck checkCodebases(const std::string& html, const SiteFileFinder& find) {
    static const std::regex objectTag(R"(<object\b[^>]*>)", std::regex::icase);
    CodebaseCheck result;
    for (std::sregex_iterator it(html.begin(), html.end(), objectTag), end; it != end; ++it) {
        const std::string tag = it->str();
        const std::string codebase = attributeOf(tag, "codebase");
        if (codebase.empty()) continue;
        ++result.codebases;
        const auto position = static_cast<std::size_t>(it->position());
        const int line = 1 + static_cast<int>(std::count(html.begin(), html.begin() + static_cast<long>(position), '\n'));
        ObjectCheck(line, find, result.problems).check(attributeOf(tag, "classid"), codebase);
    }
    return result;
}

}  // namespace zu::tool
