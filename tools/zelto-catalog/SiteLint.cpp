#include "SiteLint.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "CatalogLint.h"
#include "CatalogSource.h"
#include "CodebaseCheck.h"
#include "FileText.h"
#include "PackageCheck.h"
#include "PackageFolder.h"
#include "PackageVersion.h"
#include "ServedName.h"
#include "inspect/InstalledVersion.h"
#include "update/PackageKind.h"

namespace zu::tool {

namespace fs = std::filesystem;

namespace {

// Gives the folded form that every key of products_, answered_, unserved_ and NamedProduct::codes
// uses, so names that differ only in their folding meet.
std::string folded(const std::string& text) { return foldedName(text); }

std::string notServed(const char* what) {
    return std::string("the servers serve no ") + what + " of this name (" + kServedNameRule + ")";
}

// Folds the path's extension and compares it exactly with each listed string; a path with no
// extension is compared as an empty string.
bool hasExtension(const fs::path& path, std::initializer_list<const char*> extensions) {
    const std::string extension = folded(path.extension().string());
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return extension == e; });
}

// A folder that cannot be opened, or an error part way through, ends the listing with whatever was
// read and no error. Sorting by file name makes the report's order the same on every run and every
// file system.
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

// What the products catalogue says of one product name: where, and under which codes.
struct NamedProduct {
    std::string name;
    int line = 0;
    std::set<std::string> codes;  // upper case
};

// Single-use: run() moves report_ out, so a second call would return an emptied report.
class SiteLint {
public:
    SiteLint(const fs::path& root, const LocalClock& clock, const LintOptions& options, SignatureCheck signatures)
        : root_(root), clock_(clock), options_(options), signatures_(std::move(signatures)) {}

    // The order is required: lintProducts fills products_ before lintSetups reads it in
    // checkListedCode, and lintSetups fills answered_ and unserved_ before
    // requireSetupsForProducts reads them.
    SiteReport run() {
        const std::size_t products = lintProducts();
        lintSetups();
        requireSetupsForProducts(products);
        checkPages();
        report_.packages = static_cast<int>(packages_.size());
        return std::move(report_);
    }

private:
    // Joins the root as the user gave it with the file's place in the site, which is the path
    // format SiteReport::File promises.
    std::string shown(const fs::path& inSite) const { return (root_ / inSite).string(); }

    // Returns the new entry's index so later passes can add problems to that file's report;
    // indices stay valid because entries are only appended.
    std::size_t addFile(const fs::path& inSite, Problems problems = {}) {
        report_.files.push_back({shown(inSite), std::move(problems)});
        return report_.files.size() - 1;
    }

    // The index of products.xml's report, or npos when the site has none.
    std::size_t lintProducts() {
        // The products pass reports the file under its on-disk name, which may differ in spelling
        // from "products.xml" depending on how findInFolder matches.
        const auto path = findInFolder(root_, "products.xml");
        if (!path) {
            addFile("products.xml", {{0, true, "missing: GET /products answers 404 and GetXMLProducts answers \"\""}});
            return std::string::npos;
        }
        const std::string name = path->filename().string();
        const auto text = readFile(*path);
        // An unreadable file still gets an index, but products_ stays empty, so
        // requireSetupsForProducts has nothing to report.
        if (!text) return addFile(name, {{0, false, "cannot be read"}});
        ++report_.productsCatalogues;
        Problems problems = lintCatalog(*text, CatalogKind::Products, clock_, options_);
        // Signature problems are appended after the lint problems under the scope "products", the
        // scope SiteLint.h gives products.xml.
        if (signatures_) {
            const Problems signed_ = signatures_(*text, "products");
            problems.insert(problems.end(), signed_.begin(), signed_.end());
        }
        const std::size_t index = addFile(name, std::move(problems));
        const CatalogSource source(*text);
        // When the XML does not parse, the products list is not walked; the report entry already
        // exists.
        if (!source.parsed()) return index;
        for (const pugi::xml_node& product : source.document().child("catalog").child("products").children("product")) {
            const std::string productName = product.attribute("name").value();
            if (productName.empty()) continue;  // the page cannot ask for its setups: nothing to check
            if (!servedName(productName)) {
                report_.files[index].problems.push_back(
                    {source.lineOf(product), false,
                     "product name \"" + productName + "\": " + notServed("product") +
                         ": its GetXMLSetups answers message 226"});
                continue;
            }
            NamedProduct& named = products_[folded(productName)];
            if (named.line == 0) named = {productName, source.lineOf(product), {}};
            for (const pugi::xml_node& code : product.children("productCode"))
                named.codes.insert(folded(code.child_value()));
        }
        return index;
    }

    // Every entry under setups/ gets a report entry unless it is a served product folder. Those
    // are reported per file instead.
    void lintSetups() {
        const fs::path setups = root_ / "setups";
        if (!fs::is_directory(setups)) {
            addFile("setups", {{0, false, "missing: every GetXMLSetups answers message 226"}});
            return;
        }
        for (const auto& folder : sortedEntries(setups)) {
            const std::string product = folder.path().filename().string();
            const fs::path inSite = fs::path("setups") / product;
            if (!folder.is_directory()) {
                addFile(inSite, {{0, true, "not a product's folder: never served"}});
            } else if (!servedName(product)) {
                // Recorded so requireSetupsForProducts does not report this product a second time
                // as having no setups.
                unserved_.insert(folded(product));
                addFile(inSite, {{0, false, notServed("folder")}});
            } else {
                for (const auto& entry : sortedEntries(folder.path())) lintSetupsFile(product, entry);
            }
        }
    }

    // Each rejection returns before the file is counted or marked as answered, so only readable
    // .xml files with served names count as setups catalogues.
    void lintSetupsFile(const std::string& product, const fs::directory_entry& entry) {
        const fs::path inSite = fs::path("setups") / product / entry.path().filename();
        if (!entry.is_regular_file() || !hasExtension(entry.path(), {".xml"})) {
            addFile(inSite, {{0, true, "never served: only <version>.xml and default.xml are"}});
            return;
        }
        if (!servedName(entry.path().filename().string())) {
            addFile(inSite, {{0, false, notServed("file")}});
            return;
        }
        const auto text = readFile(entry.path());
        if (!text) {
            addFile(inSite, {{0, false, "cannot be read"}});
            return;
        }
        ++report_.setupsCatalogues;
        // Marked once the file is read, before and whatever the lint finds. A catalogue that does
        // not parse still counts as the product's setups for requireSetupsForProducts.
        answered_.insert(folded(product));
        Problems problems = lintCatalog(*text, CatalogKind::Setups, clock_, options_);
        if (signatures_) {
            // The scope uses the folder name as it is spelled on disk, not folded, matching
            // "product:" plus the folder's name in SiteLint.h.
            const Problems signed_ = signatures_(*text, "product:" + product);
            problems.insert(problems.end(), signed_.begin(), signed_.end());
        }
        const CatalogSource source(*text);
        if (source.parsed()) {
            checkServedPackages(source, problems);
            // One digests_ object and one packages folder serve every catalogue, so whatever
            // checkPackages keeps in digests_ spans the whole site.
            PackageCheck packages = checkPackages(source, root_ / "packages", digests_);
            problems.insert(problems.end(), packages.problems.begin(), packages.problems.end());
            // A set of paths, so a package named by several catalogues counts once in
            // report_.packages.
            packages_.insert(packages.packages.begin(), packages.packages.end());
            checkListedCode(source, product, problems);
            // The stem is the catalogue's version: "1.2.xml" gives "1.2", and "default.xml" gives
            // "default".
            checkBroughtVersions(source, entry.path().stem().string(), problems);
        }
        addFile(inSite, std::move(problems));
    }

    // A customer whose product code the products catalogue does not list never sees the
    // product on a page that lists the installed products first.
    void checkListedCode(const CatalogSource& source, const std::string& product, Problems& problems) const {
        // Nothing is reported when products.xml does not name this product, when the catalogue has
        // no productCode attribute, or when the folded code is among the product's codes.
        const auto named = products_.find(folded(product));
        const pugi::xml_attribute code = source.document().child("catalog").attribute("productCode");
        if (named == products_.end() || !code || named->second.codes.count(folded(code.value()))) return;
        problems.push_back({source.lineOf(code), true,
                            "productCode " + std::string(code.value()) + " is not listed for product \"" +
                                named->second.name + "\" in products.xml: GetXMLProducts never shows it to "
                                                     "the customers who have this version"});
    }

    // A catalogue answers the customers who have its version (its file's name): an update
    // package must bring them a higher ProductVersion, and the version a setup declares.
    void checkBroughtVersions(const CatalogSource& source, const std::string& catalogueVersion, Problems& problems) {
        // default.xml answers no particular version, so only the declared-version check below
        // applies to it.
        const bool forAVersion = foldedName(catalogueVersion) != "default";
        for (const pugi::xml_node& setup : source.document().child("catalog").child("setups").children("setup")) {
            const std::string name = setup.attribute("name").value();
            // Only setups whose names packageKindOf classes as Package are read for a
            // ProductVersion. A package that is missing or has no readable version is skipped
            // here.
            if (packageKindOf(name) != PackageKind::Package) continue;
            const auto package = findInFolder(root_ / "packages", name);
            if (!package) continue;  // reported by the package check
            const auto brought = productVersionOf(*package);
            if (!brought) continue;
            // Example: in 2.0.xml, a package whose ProductVersion leads with 2.0 compares equal
            // (0), so it is reported as not bringing a higher version. The check is skipped when
            // the file name has no leading version.
            if (forAVersion && !leadingVersion(catalogueVersion).empty() &&
                compareVersions(leadingVersion(*brought), leadingVersion(catalogueVersion)) <= 0)
                problems.push_back({source.lineOf(setup), true,
                                    "package " + name + " has ProductVersion " + *brought +
                                        ", not above this catalogue's version " + catalogueVersion +
                                        ": installed, the product is still at the version that is offered it"});
            const pugi::xml_attribute declared = setup.attribute("version");
            // Independent of the file name: it runs for default.xml too whenever the setup has a
            // version attribute. Any difference in the leading versions is reported.
            if (declared && compareVersions(leadingVersion(*brought), leadingVersion(declared.value())) != 0)
                problems.push_back({source.lineOf(declared), true,
                                    "package " + name + " has ProductVersion " + *brought + ", but the setup declares "
                                        "version " + declared.value()});
        }
    }

    // Memoises per path, including a failed read (nullopt), so a package named by many catalogues
    // is read once. The returned reference stays valid because std::map never moves its nodes.
    const std::optional<std::string>& productVersionOf(const fs::path& package) {
        const auto known = productVersions_.find(package);
        if (known != productVersions_.end()) return known->second;
        return productVersions_.emplace(package, packageProductVersion(package)).first->second;
    }

    // A package is downloaded by its name: a name no server serves is a 404 on every machine.
    void checkServedPackages(const CatalogSource& source, Problems& problems) const {
        for (const pugi::xml_node& setup : source.document().child("catalog").child("setups").children("setup")) {
            const pugi::xml_attribute name = setup.attribute("name");
            // Absent or empty names are skipped here.
            if (name && *name.value() && !servedName(name.value()))
                problems.push_back({source.lineOf(name), false,
                                    "setup name \"" + std::string(name.value()) + "\": " + notServed("package") +
                                        ": every download of it fails (404)"});
        }
    }

    void requireSetupsForProducts(std::size_t productsIndex) {
        // npos means products.xml is missing, and that is already reported, so no product can be
        // checked.
        if (productsIndex == std::string::npos) return;
        for (const auto& [key, product] : products_) {
            // A folder of that name is there, and is reported as a name no server serves.
            if (answered_.count(key) || unserved_.count(key)) continue;
            report_.files[productsIndex].problems.push_back(
                {product.line, false,
                 "product \"" + product.name + "\" has no setups/" + product.name +
                     "/<version>.xml or default.xml: its GetXMLSetups answers message 226"});
        }
    }

    // Pages at the top of the site, whose relative addresses the server answers from the
    // site's top folder and then from packages/.
    void checkPages() {
        // Finds a file the way the server answers a page's relative address: the site's top folder
        // first, then packages/.
        const SiteFileFinder find = [this](const std::string& name) -> std::optional<fs::path> {
            if (auto top = findInFolder(root_, name)) return top;
            return findInFolder(root_ / "packages", name);
        };
        for (const auto& entry : sortedEntries(root_)) {
            // Only regular .html and .htm files directly in the root are checked; pages in
            // subfolders are not.
            if (!entry.is_regular_file() || !hasExtension(entry.path(), {".html", ".htm"})) continue;
            const std::string name = entry.path().filename().string();
            const auto html = readFile(entry.path());
            if (!html) {
                addFile(name, {{0, false, "cannot be read"}});
                continue;
            }
            CodebaseCheck page = checkCodebases(*html, find);
            report_.codebases += page.codebases;
            addFile(name, std::move(page.problems));
        }
    }

    const fs::path root_;
    const LocalClock& clock_;
    const LintOptions& options_;
    SignatureCheck signatures_;
    SiteReport report_;
    PackageDigests digests_;
    std::map<std::string, NamedProduct> products_;  // by folded name
    std::set<std::string> answered_;                // folded names of product folders with catalogues
    std::set<std::string> unserved_;                // folded names of product folders no server serves
    std::set<fs::path> packages_;
    std::map<fs::path, std::optional<std::string>> productVersions_;
};

}  // namespace

std::string SiteReport::describe(const std::string& root) const {
    return "site " + root + ": " + counted(productsCatalogues, "products catalogue") + ", " +
           counted(setupsCatalogues, "setups catalogue") + ", " + counted(packages, "package") + ", " +
           counted(codebases, "codebase");
}

SiteReport lintSite(const fs::path& root, const LocalClock& clock, LintOptions options, SignatureCheck signatures) {
    // Site linting always uses published rules, whatever the caller passed in options.
    options.published = true;
    return SiteLint(root, clock, options, std::move(signatures)).run();
}

}  // namespace zu::tool
