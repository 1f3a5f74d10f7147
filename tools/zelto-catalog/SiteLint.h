#pragma once
// `lint --site`: a folder published in the reference server's layout, checked as a whole:
//   products.xml                        linted; each product's `name` has setups to answer
//   setups/<product>/<version>.xml      linted; every setup's package present in packages/
//   setups/<product>/default.xml        and agreeing with sha256, bytes and size
//   packages/<file>
//   *.html                              each <object> codebase names the version its
//                                       cabinet installs
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CatalogLint.h"
#include "Problem.h"

namespace zu {
class LocalClock;
}

namespace zu::tool {

struct SiteReport {
    struct File {
        std::string path;  // as the user named the folder, joined with the file's place in it
        Problems problems;
    };
    std::vector<File> files;  // in the order checked
    int productsCatalogues = 0;
    int setupsCatalogues = 0;
    int packages = 0;   // distinct package files that setups name
    int codebases = 0;  // <object> codebases of the pages

    // "site DIR: 1 products catalogue, 2 setups catalogues, 3 packages, 1 codebase"
    std::string describe(const std::string& root) const;
};

// The problems of a catalogue's signatures (its bytes, the scope its place serves).
using SignatureCheck = std::function<Problems(const std::string& bytes, const std::string& scope)>;

// `clock` reads the `lastmodified` dates as the control does; every catalogue is linted
// with `options` (published: a setup without sha256 is at least a warning). With
// `signatures`, every catalogue is checked with it too: products.xml for "products", a
// product's setups for "product:" and the folder's name.
SiteReport lintSite(const std::filesystem::path& root, const LocalClock& clock, LintOptions options = {},
                    SignatureCheck signatures = {});

}  // namespace zu::tool
