// The rules of the setups catalogue that the schema cannot state.
#include <cctype>
#include <map>
#include <set>
#include <string_view>

#include "CatalogLint.h"
#include "CatalogSource.h"
#include "CommandLineReport.h"
#include "TokenRules.h"
#include "catalog/SetupRollout.h"
#include "common/ComError.h"
#include "inspect/CatalogTime.h"
#include "inspect/CompareFolder.h"
#include "update/InstallCommandLine.h"
#include "update/PackageKind.h"
#include "common/ProductVersion.h"
#include "update/SafeFileName.h"

namespace zu::tool {

namespace {
// Longest text between "{" and "}" of a `defaultdir` that the control expands.
constexpr std::size_t kMaxAlternativesChars = 199;
// One day in seconds, 86400: the slack allowed before a lastmodified counts as in the future.
constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

// "DD-MM-YYYY hh:mm:ss", one- or two-digit day, month and hour.
bool isCanonicalDate(std::string_view text) {
    std::size_t at = 0;
    // `at` advances through both helpers. digits(1,2) takes up to two digits and fails with none,
    // so "5-3-2024 9:05:00" passes while "5-3-24 9:05:00" fails at the year.
    const auto digits = [&](std::size_t least, std::size_t most) {
        std::size_t n = 0;
        while (at < text.size() && n < most && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++n;
        return n >= least;
    };
    // Consumes a character whenever one is left, even a wrong one; the && chain stops at the first
    // failure anyway.
    const auto literal = [&](char c) { return at < text.size() && text[at++] == c; };
    return digits(1, 2) && literal('-') && digits(1, 2) && literal('-') && digits(4, 4) && literal(' ') &&
           digits(1, 2) && literal(':') && digits(2, 2) && literal(':') && digits(2, 2) && at == text.size();
}

bool isNonZero(const pugi::xml_node& element, const char* name) {
    const pugi::xml_attribute a = element.attribute(name);
    // A missing attribute is false, and any value but the exact text "0" is true, an empty one
    // included.
    return a && std::string(a.value()) != "0";
}

// Holds the source, clock and options by reference, so it must not outlive them. It gathers
// problems across its check methods; run moves them out, so one object serves one run.
class SetupsRules {
public:
    SetupsRules(const CatalogSource& source, const LocalClock& clock, const LintOptions& options)
        : src_(source), clock_(clock), options_(options) {}

    Problems run() {
        const pugi::xml_node root = src_.document().document_element();
        if (std::string(root.name()) != "catalog") {
            error(root, std::string("the root element is <") + root.name() + ">, the control reads only <catalog>");
            // A wrong root stops every other check.
            return std::move(problems_);
        }
        const pugi::xml_node setups = section(root, "setups");
        const pugi::xml_node dirs = section(root, "dirs");
        const pugi::xml_node uploading = section(root, "uploading");
        const pugi::xml_node errors = section(root, "errors");
        if (!setups) {
            // A missing <setups> is only a warning, but it stops the checks of the other sections
            // too.
            warning(root, "no <setups>: the control answers the catalogue unchanged and checks nothing");
            return std::move(problems_);
        }
        // A missing <dirs> or <errors> is an error, yet the sections that exist are still checked.
        if (!dirs) error(root, "no <dirs>: every evaluation fails (message 227)");
        if (!errors) error(root, "no <errors>: every evaluation fails (message 227)");

        // The order matters: checkSetups fills setupIds_, which walk reads, and checkDirs sets the
        // required flags that checkErrors reads.
        checkSetups(setups);
        if (dirs) checkDirs(root, dirs);
        if (uploading) checkUploading(uploading);
        if (errors) checkErrors(errors);
        return std::move(problems_);
    }

private:
    void error(const pugi::xml_node& n, std::string m) { problems_.push_back({src_.lineOf(n), false, std::move(m)}); }
    void error(const pugi::xml_attribute& a, std::string m) {
        problems_.push_back({src_.lineOf(a), false, std::move(m)});
    }
    void warning(const pugi::xml_node& n, std::string m) { problems_.push_back({src_.lineOf(n), true, std::move(m)}); }
    void warning(const pugi::xml_attribute& a, std::string m) {
        problems_.push_back({src_.lineOf(a), true, std::move(m)});
    }
    void tokens(const pugi::xml_attribute& a, TokenPlace place, const std::string& where) {
        if (!a) return;
        // Each problem tokenProblems finds in the value becomes an error at the attribute's line.
        for (std::string& m : tokenProblems(a.value(), place, where)) error(a, std::move(m));
    }

    // The first section of that name; later ones are never read.
    pugi::xml_node section(const pugi::xml_node& root, const char* name) {
        const pugi::xml_node first = root.child(name);
        // Every extra section of this name is an error, and only the first one is checked.
        for (pugi::xml_node n = first.next_sibling(name); n; n = n.next_sibling(name))
            error(n, std::string("a second <") + name + "> is ignored: the control reads only the first");
        return first;
    }

    void checkSetups(const pugi::xml_node& setups) {
        std::map<std::string, int> lineOfId;
        for (const pugi::xml_node& setup : setups.children("setup")) {
            if (const pugi::xml_attribute id = setup.attribute("id")) {
                // A duplicate keeps the first line. Only first ids enter setupIds_, against which
                // the setup attributes of file entries are matched.
                const auto [it, added] = lineOfId.emplace(id.value(), src_.lineOf(id));
                if (!added)
                    error(id, "setup id " + std::string(id.value()) + " is already used on line " +
                                  std::to_string(it->second) + ": Update would always take the first");
                else
                    setupIds_.insert(id.value());
            }
            // An absent or empty name skips the name-based checks, but rollout is checked either
            // way.
            if (const pugi::xml_attribute name = setup.attribute("name"); name && *name.value()) {
                if (!isPlainFileName(name.value()))
                    error(name, "setup name \"" + std::string(name.value()) +
                                    "\" is not a plain Windows file name the control downloads");
                tokens(name, TokenPlace::NotExpanded, "a setup name");
                checkCommandLine(setup, name.value());
                checkDigest(setup, name.value());
                checkSuccessRule(setup, name.value());
            }
            checkRollout(setup);
        }
    }

    // What the schema's forms cannot say about a staged setup.
    void checkRollout(const pugi::xml_node& setup) {
        const pugi::xml_attribute start = setup.attribute("rolloutStart");
        // Reported only when the value has UTC shape but its fields make no moment.
        if (start && hasUtcShape(start.value()) && !utcInstant(start.value()))
            error(start, "rolloutStart \"" + std::string(start.value()) +
                             "\" is no moment (a field out of range): the setup is offered to no machine");
        if (setup.attribute("rolloutPerDay") && !start)
            warning(setup.attribute("rolloutPerDay"), "rolloutPerDay without rolloutStart widens nothing");
        const pugi::xml_attribute rollout = setup.attribute("rollout");
        // An unreadable value gives an empty optional, which is not equal to 0, so only a value
        // read as zero is warned about.
        if (rollout && percentHundredths(rollout.value()) == 0 && !start && !setup.attribute("rolloutPerDay"))
            warning(rollout, "rollout 0 without rolloutStart and rolloutPerDay: offered to no machine but those of the "
                             "early ring");
    }

    // A file the control never hands to the installer. (A package left without args gets
    // the command line the control chooses, as the release guide recommends: nothing to say.)
    void checkCommandLine(const pugi::xml_node& setup, const std::string& name) {
        const std::string args = setup.attribute("args").value();
        // Only a name with no package kind is reported; args serve just to describe what the
        // control would run.
        if (packageKindOf(name) == PackageKind::None)
            warning(setup, "setup \"" + name + "\" is never installed: its command line is " + describeCommandLine(name, args));
    }

    // Without a digest, any file served under the name is installed, and a machine that
    // requires hashes refuses the setup.
    void checkDigest(const pugi::xml_node& setup, const std::string& name) {
        // Checked only in published or strict runs: strict makes it an error, published alone a
        // warning.
        if (setup.attribute("sha256") || !(options_.published || options_.strict)) return;
        problems_.push_back({src_.lineOf(setup), !options_.strict,
                             "setup \"" + name + "\" has no sha256: any file served under its name is installed, and "
                             "machines with RequireHashes refuse it (zelto-catalog hash writes it)"});
    }

    // Where the control judges a setup otherwise than by its product being installed, or
    // cannot confirm the version it brings.
    void checkSuccessRule(const pugi::xml_node& setup, const std::string& name) {
        const std::string args = setup.attribute("args").value();
        const pugi::xml_attribute version = setup.attribute("version");
        // Whether the catalogue's root carries a productCode changes how success is judged.
        const bool catalogueProduct = static_cast<bool>(src_.document().document_element().attribute("productCode"));
        // The schema holds the form; a field above 65535 is beyond it.
        if (version && *version.value() && !isProductVersion(version.value())) {
            // Only a version made of digits and dots is reported here. In either case no success
            // rule is checked for a bad version.
            if (std::string(version.value()).find_first_not_of("0123456789.") == std::string::npos)
                error(version, "version \"" + std::string(version.value()) +
                                   "\" has a field above 65535: Update fails with 80070057");
            return;
        }
        if (packageKindOf(name) == PackageKind::None) return;
        const std::string rule = describeSuccessRule(name, args, version.value(), catalogueProduct);
        // An unverifiable version is an error at the version attribute. Otherwise, args that do
        // not ask for an installation give a warning at the setup.
        if (versionUncheckable(name, args, version.value(), catalogueProduct))
            error(version, "setup \"" + name + "\" is counted as installed " + rule);
        else if (!asksForInstallation(args))
            warning(setup, "setup \"" + name + "\" is counted as installed " + rule);
    }

    void checkDirs(const pugi::xml_node& root, const pugi::xml_node& dirs) {
        const pugi::xml_attribute overrideAttr = dirs.attribute("registry");
        tokens(overrideAttr, TokenPlace::RegistryPrefix, "the registry of <dirs>");
        // The <dirs> registry replaces $PRODUCT_REGPATH, so it should itself start with a root
        // token.
        if (overrideAttr && !startsWithRootToken(overrideAttr.value()))
            warning(overrideAttr, "the product registry path has no root token: locations built on "
                                  "$PRODUCT_REGPATH name no registry root");
        const bool productCode = static_cast<bool>(root.attribute("productCode"));
        for (const pugi::xml_node& dir : dirs.children("dir")) {
            const pugi::xml_attribute path = dir.attribute("path");
            const pugi::xml_attribute registry = dir.attribute("registry");
            if (!path && !registry) warning(dir, "a folder without path and registry is skipped");
            tokens(path, TokenPlace::NotExpanded, "a folder path");
            tokens(registry, TokenPlace::RegistryText, "a folder's registry location");
            if (registry) {
                std::string location = registry.value();
                // $PRODUCT_REGPATH is 16 characters. Without an override, "$PRODUCT_REGPATH\Ver"
                // becomes "Software\Ver", which names no root.
                if (location.rfind("$PRODUCT_REGPATH", 0) == 0)
                    location = (overrideAttr ? std::string(overrideAttr.value()) : std::string("Software")) +
                               location.substr(16);
                if (!startsWithRootToken(location))
                    error(registry, "the registry location names no root ($HKEY_LOCAL_MACHINE\\ or "
                                    "$HKEY_CURRENT_USER\\): the folder is never read");
            }
            // A required folder anywhere makes error 2 reachable in checkErrors.
            if (isNonZero(dir, "required")) requiredFolder_ = true;
            // Top-level dirs are depth 1, and each nested dir adds one.
            walk(dir, 1, productCode);
        }
    }

    void walk(const pugi::xml_node& folder, int depth, bool productCode) {
        // The first dir past maxFolderDepth is reported and its children are skipped, so each
        // branch gives one problem.
        if (depth > maxFolderDepth) {
            error(folder, "folders nested " + std::to_string(depth) + " deep; the control stops at " +
                              std::to_string(maxFolderDepth));
            return;
        }
        for (const pugi::xml_node& child : folder.children()) {
            // Text, comments and other non-element children are ignored.
            if (child.type() != pugi::node_element) continue;
            const pugi::xml_attribute name = child.attribute("name");
            const bool isFile = std::string(child.name()) != "dir";
            // `dir` and `file` are left to the schema; other names are file entries too.
            if (isFile && std::string(child.name()) != "file") {
                // For an element of another name, the name and lastmodified checks are done here.
                warning(child, std::string("<") + child.name() + "> is read as a file entry; write <file>");
                if (!name) error(child, "a file entry without name fails the evaluation (message 227)");
                if (!child.attribute("lastmodified"))
                    error(child, "a file entry without lastmodified fails the evaluation when the file exists");
            }
            tokens(name, TokenPlace::NotExpanded, "a name");
            if (!isFile) {
                if (isNonZero(child, "required")) requiredFolder_ = true;
                walk(child, depth + 1, productCode);
                continue;
            }
            if (isNonZero(child, "required")) requiredFile_ = true;
            checkLastModified(child.attribute("lastmodified"));
            // The setup attribute must match an id registered by checkSetups.
            if (const pugi::xml_attribute setup = child.attribute("setup"); setup && !setupIds_.count(setup.value()))
                error(setup, "setup " + std::string(setup.value()) + " names no setup in <setups>");
            if (child.attribute("componentGUID") && !productCode)
                warning(child.attribute("componentGUID"),
                        "componentGUID is never looked up: <catalog> has no productCode");
        }
    }

    void checkLastModified(const pugi::xml_attribute& attr) {
        if (!attr) return;
        const std::string text = attr.value();
        const auto civil = scanLastModified(text);
        // A text scanLastModified cannot split into fields is an error; fields out of range are
        // caught further on.
        if (!civil) {
            error(attr, "lastmodified \"" + text + "\" is not day-month-year hour:minute:second");
            return;
        }
        std::int64_t instant = 0;
        // catalogInstant throws ComError when the text gives no instant, and the message shows the
        // fields as they were read.
        try {
            instant = catalogInstant(clock_, text);
        } catch (const ComError&) {
            error(attr, "lastmodified \"" + text + "\" is read as day " + std::to_string(civil->day) + ", month " +
                            std::to_string(civil->month) + ", year " + std::to_string(civil->year) +
                            ", outside 1970 to 3000");
            return;
        }
        // One warning at most per value: a non-canonical spelling first, then a field out of
        // range, then a date in the future. For "31-02-2023 10:00:00", daysIn gives 28, so day 31
        // is out of range.
        if (!isCanonicalDate(text))
            warning(attr, "lastmodified \"" + text + "\" is not written DD-MM-YYYY hh:mm:ss");
        else if (civil->month < 1 || civil->month > 12 || civil->day < 1 || civil->day > daysIn(*civil) ||
                 civil->hour > 23 || civil->minute > 59 || civil->second > 59)
            warning(attr, "lastmodified \"" + text + "\" has a field out of range; it is carried into the next");
        // A day of slack: the catalogue's time is read in each customer's time zone.
        else if (options_.now && instant > *options_.now + kDaySeconds)
            warning(attr, "lastmodified \"" + text + "\" is in the future: the file an update installs stays older than "
                          "it, so the update is offered again after every installation");
    }

    static int daysIn(const CivilTime& t) {
        static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // An invalid month gets 31 so the lookup stays in bounds; the range check reports the
        // month itself.
        if (t.month < 1 || t.month > 12) return 31;
        // Gregorian leap years: 2024 and 2000 are leap years, 1900 is not.
        const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
        return t.month == 2 && leap ? 29 : days[t.month - 1];
    }

    void checkUploading(const pugi::xml_node& uploading) {
        for (const pugi::xml_node& files : uploading.children("files")) {
            tokens(files.attribute("reg"), TokenPlace::RegistryText, "an upload key");
            const pugi::xml_attribute folder = files.attribute("defaultdir");
            tokens(folder, TokenPlace::Folder, "an upload folder");
            if (folder) checkAlternatives(folder);
        }
    }

    void checkAlternatives(const pugi::xml_attribute& attr) {
        const std::string text = attr.value();
        const auto open = text.find('{');
        const auto close = text.find('}');
        if (open == std::string::npos && close == std::string::npos) return;
        if (open == std::string::npos || close == std::string::npos) {
            warning(attr, "a lone brace in defaultdir is taken literally");
            return;
        }
        // Only the first '{' and the first '}' are compared, so "a}{b}" is reported even though a
        // later pair exists.
        if (close < open) {
            error(attr, "\"}\" before \"{\" in defaultdir: no folder is probed");
            return;
        }
        // The text between the first pair: "C:\{A|B}" gives "A|B", 3 characters.
        const std::string inner = text.substr(open + 1, close - open - 1);
        if (inner.size() > kMaxAlternativesChars)
            error(attr, "the alternatives of defaultdir hold " + std::to_string(inner.size()) +
                            " characters; the control expands at most " + std::to_string(kMaxAlternativesChars));
        // An empty pair, a leading or trailing '|', or two in a row each make an empty
        // alternative, as in "{A||B}".
        if (inner.empty() || inner.front() == '|' || inner.back() == '|' || inner.find("||") != std::string::npos)
            warning(attr, "empty alternatives in defaultdir are skipped");
        // A '{' after the first '}' starts a later group.
        if (text.find('{', close) != std::string::npos)
            error(attr, "only the first {...} of defaultdir is expanded; later braces stay in the folder");
    }

    void checkErrors(const pugi::xml_node& errors) {
        std::set<std::string> seen;
        for (const pugi::xml_node& e : errors.children("error")) {
            const pugi::xml_attribute id = e.attribute("id");
            if (!id) continue;  // the schema reports it
            const std::string value = id.value();
            // Only ids 1 and 2 can be selected, and a valid id is still warned about when nothing
            // required could trigger it.
            if (value != "1" && value != "2")
                error(id, "error id " + value + " is never selected: folder codes are 1 and 2");
            else if (value == "1" && !requiredFile_)
                warning(id, "error 1 is never selected: no file entry is required");
            else if (value == "2" && !requiredFolder_)
                warning(id, "error 2 is never selected: no folder is required");
            // Every id, even one just reported, counts as seen for the warnings below.
            seen.insert(value);
        }
        // A required entry with no matching <error> gets a warning on the <errors> element.
        if (requiredFile_ && !seen.count("1"))
            warning(errors, "a required file can be missing (code 1) but no <error id=\"1\"> describes it");
        if (requiredFolder_ && !seen.count("2"))
            warning(errors, "a required folder can be missing (code 2) but no <error id=\"2\"> describes it");
    }

    const CatalogSource& src_;
    const LocalClock& clock_;
    const LintOptions& options_;
    Problems problems_;
    // Ids of the first setup with each id, for the setup references of file entries.
    std::set<std::string> setupIds_;
    // Set when any file entry under <dirs> has a non-zero required.
    bool requiredFile_ = false;
    // Set when any dir at any depth has a non-zero required.
    bool requiredFolder_ = false;
};
}  // namespace

Problems checkSetupsRules(const CatalogSource& source, const LocalClock& clock, const LintOptions& options) {
    // A fresh object per call, so problems and flags never carry over between catalogues.
    return SetupsRules(source, clock, options).run();
}

}  // namespace zu::tool
