/*
 * Computes a package's SHA-256 and byte count with OpenSSL, and rewrites a catalogue text so that
 * each setup carries the size, sha256 and bytes of its package. fillPackageDigests parses the text
 * with CatalogSource and resolves each setup's file through findInFolder. It records one Edit per
 * attribute as a position in the original text. Only when no error was found does it apply the
 * edits, from the back of the text to the front.
 */
#include "PackageHash.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "CatalogSource.h"
#include "PackageFolder.h"
#include "update/SafeFileName.h"

namespace zu::tool {

namespace {
struct DigestDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// A pending change to the original text: replace `length` bytes at `at` by `text`. A length of 0
// means a pure insertion.
struct Edit {
    std::size_t at = 0, length = 0;  // replaced range
    std::string text;
};

void setAttribute(const CatalogSource& src, const pugi::xml_node& element, const char* name,
                  const std::string& value, std::vector<Edit>& edits) {
    if (const pugi::xml_attribute a = element.attribute(name)) {
        const auto span = src.valueSpan(a);
        edits.push_back({span.begin, span.end - span.begin, value});
    } else {
        // An absent attribute is inserted at the element's insertion point with a leading blank,
        // so several insertions can share one position.
        edits.push_back({src.attributeInsertionPoint(element), 0, std::string(" ") + name + "=\"" + value + "\""});
    }
}
}  // namespace

PackageDigest digestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    PackageDigest digest;
    std::vector<char> chunk(1 << 16);
    while (in) {
        // Reads 64 KiB at a time. For a 70000-byte file this digests 65536 bytes, then 4464 bytes,
        // and the failed short read ends the loop.
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        EVP_DigestUpdate(ctx.get(), chunk.data(), got);
        digest.bytes += got;
    }
    // End of file also sets failbit, which is expected here; only badbit means the read itself
    // failed.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned length = 0;
    EVP_DigestFinal_ex(ctx.get(), md.data(), &length);
    static constexpr char hex[] = "0123456789abcdef";
    for (unsigned i = 0; i < length; ++i) {
        digest.sha256 += hex[md[i] >> 4];
        digest.sha256 += hex[md[i] & 0xF];
    }
    return digest;
}

// Whole Kb, rounded down: 1500 bytes give "1Kb" and 1023 give "0Kb".
std::string sizeKbText(std::uint64_t bytes) { return std::to_string(bytes / 1024) + "Kb"; }

HashResult fillPackageDigests(const std::string& catalogText, const std::string& packages) {
    const CatalogSource src(catalogText);
    HashResult result{catalogText, {}};
    if (!src.parsed()) {
        result.problems.push_back({src.parseErrorLine(), false, "not well-formed XML: " + src.parseError()});
        return result;
    }
    std::vector<Edit> edits;
    const pugi::xml_node setups = src.document().child("catalog").child("setups");
    if (!setups) result.problems.push_back({1, false, "no catalog/setups: nothing to fill"});
    for (const pugi::xml_node& setup : setups.children("setup")) {
        const std::string name = setup.attribute("name").value();
        if (!isPlainFileName(name)) {
            result.problems.push_back({src.lineOf(setup), false, "setup name \"" + name + "\" is not a plain file name"});
            continue;
        }
        const auto package = findInFolder(packages, name);
        if (!package) {
            result.problems.push_back({src.lineOf(setup), false, "package " + name + " is not in " + packages});
            continue;
        }
        PackageDigest digest;
        try {
            digest = digestFile(package->string());
        } catch (const std::exception& e) {
            result.problems.push_back({src.lineOf(setup), false, e.what()});
            continue;
        }
        setAttribute(src, setup, "size", sizeKbText(digest.bytes), edits);
        setAttribute(src, setup, "sha256", digest.sha256, edits);
        setAttribute(src, setup, "bytes", std::to_string(digest.bytes), edits);
    }
    // An error from any one setup blocks the edits of every other setup as well.
    if (hasErrors(result.problems)) return result;
    // From the end backwards, so earlier positions stay valid; insertions at one point
    // keep their order.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    std::string& text = result.text;
    for (auto it = edits.begin(); it != edits.end();) {
        auto same = it;
        std::string inserted;
        while (same != edits.end() && same->at == it->at && same->length == 0) inserted += (same++)->text;
        if (same != it) {
            text.insert(it->at, inserted);
            it = same;
        } else {
            text.replace(it->at, it->length, it->text);
            ++it;
        }
    }
    return result;
}

}  // namespace zu::tool
