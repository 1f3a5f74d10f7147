// hash --check: each setup against the package of its name. A digest or length the package
// does not have is an error on its line (every machine would refuse the download); a size
// text that disagrees is a warning (only the progress display suffers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "CatalogSource.h"
#include "PackageCheck.h"
#include "TempSite.h"

namespace zu::tool {
namespace {

const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // "abc"
const std::string kXsDigest = "1d1801f753ccd9fa57966c46f360585caf83337a394a5f238d4e4e7d6005788d";   // 2048 'x'

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct Row {
    std::string attributes;
    const char* fragment;  // of the one problem expected on the setup's line; nullptr: none
    bool warning = false;
};

TEST(PackageCheckTest, EachSetupIsComparedWithItsPackage) {
    testing::TempSite site("package-check");
    site.write("packages/a.msi", "abc");
    site.write("packages/B.MSP", std::string(2048, 'x'));
    const std::vector<Row> rows = {
        {R"(name="a.msi" size="0Kb" sha256=")" + kAbcDigest + R"(" bytes="3")", nullptr},
        {R"(name="b.msp" size="2Kb" bytes="2048")", nullptr},             // found without regard to case
        {R"(name="a.msi" sha256=")" + upper(kAbcDigest) + R"(")", nullptr},  // the control compares in lower case
        {R"(name="a.msi" sha256=")" + kXsDigest + R"(")", "sha256 is not the digest of"},  // another build's
        {R"(name="a.msi" bytes="2048")", "holds 3 bytes"},
        {R"(name="b.msp" size="10Kb")", "is 2Kb", true},
        {R"(name="gone.msi" sha256=")" + kAbcDigest + R"(")", "gone.msi is not in"},
        {R"(name="..\a.msi")", "not a plain file name"},
    };
    std::string catalogue = "<catalog>\n<setups>\n";  // row i on line i + 3
    for (std::size_t i = 0; i < rows.size(); ++i)
        catalogue += "<setup id=\"" + std::to_string(i + 1) + "\" " + rows[i].attributes + "/>\n";
    catalogue += "</setups>\n</catalog>\n";

    const CatalogSource source(catalogue);
    PackageDigests digests;
    const PackageCheck check = checkPackages(source, site.root() / "packages", digests);
    const std::string report = formatProblems("catalogue", check.problems);
    EXPECT_EQ(check.setups, static_cast<int>(rows.size()));
    EXPECT_EQ(check.packages.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int line = static_cast<int>(i) + 3;
        const auto onLine = std::count_if(check.problems.begin(), check.problems.end(),
                                          [&](const Problem& p) { return p.line == line; });
        if (!rows[i].fragment) {
            EXPECT_EQ(onLine, 0) << "line " << line << "\n" << report;
            continue;
        }
        const bool found = std::any_of(check.problems.begin(), check.problems.end(), [&](const Problem& p) {
            return p.line == line && p.warning == rows[i].warning &&
                   p.message.find(rows[i].fragment) != std::string::npos;
        });
        EXPECT_TRUE(found && onLine == 1) << "line " << line << ": \"" << rows[i].fragment << "\"\n" << report;
    }
}

}  // namespace
}  // namespace zu::tool
