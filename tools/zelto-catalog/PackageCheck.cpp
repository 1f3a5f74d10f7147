/*
 * Checks each setup of the catalogue against the package folder: it finds the file named by the
 * setup, then compares the setup's bytes, sha256 and size attributes with that file. Every finding
 * is collected with the catalogue line it concerns, as an error or, for size, as a warning. A
 * setup whose name is missing, unsafe or not found stops before the attribute checks. Digests go
 * through PackageDigests, which caches them by path, so a digests object reused across calls
 * hashes each package once.
 */
#include "PackageCheck.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "CatalogSource.h"
#include "PackageFolder.h"
#include "update/SafeFileName.h"

namespace zu::tool {

namespace {

bool isDecimal(const std::string& text) {
    // Nineteen digits at most stay below 2^64 (about 1.8×10^19), so stoull cannot go out of range.
    if (text.empty() || text.size() > 19) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The number the control reads from a size text ("%dKb": blanks, a sign, digits), or
// nothing when the text does not begin with one.
std::optional<long long> leadingKb(const std::string& text) {
    // Examples: " 12Kb" gives 12, "-5" gives -5, and "Kb" or a lone "+" give nothing.
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t digits = at + (text[at] == '+' || text[at] == '-' ? 1 : 0);
    std::size_t end = digits;
    while (end < text.size() && end - digits < 18 && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == digits) return std::nullopt;
    return std::stoll(text.substr(at, end - at));
}

class SetupPackageCheck {
public:
    SetupPackageCheck(const CatalogSource& source, const std::filesystem::path& packages, PackageDigests& digests,
                      PackageCheck& result)
        : src_(source), packages_(packages), digests_(digests), result_(result) {}

    void check(const pugi::xml_node& setup) {
        const std::string name = setup.attribute("name").value();
        // Each check reports one problem and returns, so a setup yields at most one of these three
        // errors.
        if (name.empty()) return error(src_.lineOf(setup), "a setup without name: nothing to look for");
        if (!isPlainFileName(name))
            return error(src_.lineOf(setup), "setup name \"" + name + "\" is not a plain file name: no package looked for");
        const auto package = findInFolder(packages_, name);
        if (!package)
            return error(src_.lineOf(setup), "package " + name + " is not in " + packages_.string() +
                                                 ": every download of it fails");
        // Recorded before its length is read, so a package is listed even when file_size then
        // fails.
        result_.packages.insert(*package);
        std::error_code ec;
        const auto length = std::filesystem::file_size(*package, ec);
        if (ec) return error(src_.lineOf(setup), package->string() + ": " + ec.message());
        checkBytes(setup.attribute("bytes"), *package, length);
        checkSha256(setup.attribute("sha256"), *package);
        checkSize(setup.attribute("size"), *package, length);
    }

private:
    // The second field marks a warning; errors and warnings share one list in catalogue order.
    void error(int line, std::string m) { result_.problems.push_back({line, false, std::move(m)}); }
    void warning(int line, std::string m) { result_.problems.push_back({line, true, std::move(m)}); }

    void checkBytes(const pugi::xml_attribute& bytes, const std::filesystem::path& package, std::uintmax_t length) {
        if (!bytes) return;
        const std::string text = bytes.value();
        // A missing attribute is not a problem, but one that is present must be plain digits.
        if (!isDecimal(text)) return error(src_.lineOf(bytes), "bytes \"" + text + "\" is not a decimal count");
        if (std::stoull(text) != length)
            error(src_.lineOf(bytes), "bytes=\"" + text + "\" but " + package.string() + " holds " +
                                          std::to_string(length) + " bytes: every machine refuses the download");
    }

    void checkSha256(const pugi::xml_attribute& sha256, const std::filesystem::path& package) {
        if (!sha256) return;
        // Only the promised digest is folded to lower case before the exact comparison.
        const std::string promised = lowerCase(sha256.value());
        std::string actual;
        try {
            actual = digests_.of(package).sha256;
        } catch (const std::exception& e) {
            // A package that cannot be hashed is reported on the sha256 attribute's line.
            return error(src_.lineOf(sha256), e.what());
        }
        if (promised != actual)
            error(src_.lineOf(sha256), "sha256 is not the digest of " + package.string() + " (" + actual +
                                           "): every machine refuses the download");
    }

    void checkSize(const pugi::xml_attribute& size, const std::filesystem::path& package, std::uintmax_t length) {
        if (!size) return;
        const std::string wanted = sizeKbText(length);
        const auto kb = leadingKb(size.value());
        // The size is compared in whole KiB, rounding down: 2047 bytes match 1. A negative number
        // turns into a huge unsigned value and never matches.
        if (!kb || static_cast<unsigned long long>(*kb) != length / 1024)
            warning(src_.lineOf(size), "size=\"" + std::string(size.value()) + "\" but " + package.string() +
                                           " is " + wanted + ": the progress display does not end at the total");
    }

    // All four are references to checkPackages' locals and arguments, so the checker must not
    // outlive that call.
    const CatalogSource& src_;
    const std::filesystem::path& packages_;
    PackageDigests& digests_;
    PackageCheck& result_;
};

}  // namespace

const PackageDigest& PackageDigests::of(const std::filesystem::path& file) {
    const auto known = known_.find(file);
    if (known != known_.end()) return known->second;
    // A file whose hashing throws is not cached, so a later call tries it again.
    return known_.emplace(file, digestFile(file.string())).first->second;
}

PackageCheck checkPackages(const CatalogSource& source, const std::filesystem::path& packages,
                           PackageDigests& digests) {
    PackageCheck result;
    SetupPackageCheck check(source, packages, digests, result);
    for (const pugi::xml_node& setup : source.document().child("catalog").child("setups").children("setup")) {
        // Every setup element is counted, including those that fail their checks.
        ++result.setups;
        check.check(setup);
    }
    return result;
}

}  // namespace zu::tool
