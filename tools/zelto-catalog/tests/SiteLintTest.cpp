// lint --site: a clean site in the reference server's layout has nothing to report; each
// fault a vendor can publish is reported once, in the file and on the line that holds it.
#include <gtest/gtest.h>

#include <functional>

#include "PackageHash.h"
#include "SiteLint.h"
#include "TempSite.h"
#include "platform/portable/PortableSystem.h"

namespace zu::tool {
namespace {

using testing::TempSite;

const std::string kOldCode = "{6F1C2A3B-0D4E-4F51-9A62-7B8C9DA0E1F2}";  // Dic 3.x
const std::string kNewCode = "{1D2E3F40-5162-4738-89AB-CDEF01234567}";  // Dic 4.x, after a major upgrade
const std::string kClsid = "87B67A91-B92F-40C1-98D6-033A886E5512";
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // "abc"
const std::string kXsDigest = "1d1801f753ccd9fa57966c46f360585caf83337a394a5f238d4e4e7d6005788d";   // 2048 'x'

// Both product codes listed under one name, so that the page shows Dic before and after
// the upgrade.
std::string products(const std::string& newCode = kNewCode) {
    return "<?xml version=\"1.0\"?>\n<catalog><products>\n"                              // 1-2
           "<product id=\"dic3\" name=\"Dic\"><productCode>" + kOldCode + "</productCode></product>\n"  // 3
           "<product id=\"dic4\" name=\"Dic\"><productCode>" + newCode + "</productCode></product>\n"   // 4
           "</products></catalog>\n";
}

// The setup is on line 4.
std::string setups(const std::string& code, const std::string& setup) {
    return "<?xml version=\"1.0\"?>\n" +                                                         // 1
           (code.empty() ? std::string("<catalog>") : "<catalog productCode=\"" + code + "\">") + "\n"  // 2
           "<setups>\n"                                                                           // 3
           "<setup id=\"1\" " + setup + "/>\n"                                                    // 4
           "</setups>\n"
           "<dirs><dir path=\"C:\\Dic\"><file name=\"Dic.exe\" lastmodified=\"15-06-2020 12:00:00\" setup=\"1\"/></dir></dirs>\n"
           "<errors/>\n</catalog>\n";
}

// Command lines written out, so that no rule of the catalogue itself has anything to say.
const std::string kUpgrade =
    R"(name="dic-4.0.msi" args="REBOOT=ReallySuppress" size="0Kb" sha256=")" + kAbcDigest + R"(" bytes="3")";
const std::string kPatch = R"(name="dic-4.0.1.msp" args="" size="2Kb" sha256=")" + kXsDigest + R"(" bytes="2048")";

// The <object> is on line 3.
std::string page(const std::string& codebase) {
    return "<!DOCTYPE html>\n<html><body>\n<object id=\"zu\" classid=\"clsid:" + kClsid + "\"\n codebase=\"" +
           codebase + "\" width=\"1\" height=\"1\"></object>\n</body></html>\n";
}

std::string inf(const std::string& version) {
    return "[version]\r\nsignature=\"$CHICAGO$\"\r\nAdvancedINF=2.0\r\n\r\n[Add.Code]\r\nZeltoUpdate.ocx=ZeltoUpdate.ocx\r\n\r\n"
           "[ZeltoUpdate.ocx]\r\nfile-win32-x86=thiscab\r\nclsid={" + kClsid + "}\r\nFileVersion=" + version +
           "\r\nRegisterServer=yes\r\n";
}

void layOut(const TempSite& site) {
    site.write("products.xml", products());
    site.write("setups/Dic/3.0.xml", setups(kOldCode, kUpgrade));  // 3.0 customers get the major upgrade
    site.write("setups/Dic/4.0.xml", setups(kNewCode, kPatch));
    site.write("setups/Dic/default.xml", setups("", kUpgrade));
    site.write("packages/dic-4.0.msi", "abc");
    site.write("packages/dic-4.0.1.msp", std::string(2048, 'x'));
    site.cabinet("packages/ZeltoUpdate.cab",
                 {{"ZeltoUpdate.ocx", testing::repeatedNoise(90000)}, {"ZeltoUpdate.inf", inf("1,0,0,15")}});
    site.write("index.html", page("ZeltoUpdate.cab#version=1,0,0,15"));
}

std::string sha256Of(const std::filesystem::path& file) { return digestFile(file.string()).sha256; }

std::string describe(const SiteReport& report) {
    std::string text;
    for (const SiteReport::File& f : report.files) text += formatProblems(f.path, f.problems);
    return text;
}

struct Fault {
    const char* what;
    std::function<void(const TempSite&)> publish;
    const char* file;  // relative to the site
    int line;
    bool warning;
    const char* fragment;
};

TEST(SiteLintTest, ACleanSiteHasNothingToReport) {
    TempSite site("site-clean");
    layOut(site);
    MktimeClock clock;
    const SiteReport report = lintSite(site.root(), clock);
    EXPECT_EQ(describe(report), "");
    EXPECT_EQ(report.describe("S"), "site S: 1 products catalogue, 3 setups catalogues, 2 packages, 1 codebase");
}

// Blanks and accented letters are served (whichever escape the control sends, in any
// case): a product "Dicionário" in a folder spelled in other capitals, a package with a
// blank named in other capitals, are found and have nothing to report.
TEST(SiteLintTest, BlanksAndAccentedLettersAreServed) {
    TempSite site("site-names");
    site.write("products.xml", "<?xml version=\"1.0\"?>\n<catalog><products>\n<product id=\"d\" name=\"Dicionário\">"
                               "<productCode>" + kOldCode + "</productCode></product>\n</products></catalog>\n");
    site.write("setups/DICIONÁRIO/3.0.xml",
               setups(kOldCode, R"(name="Léxico 1.1.msi" args="REBOOT=ReallySuppress" sha256=")" + kAbcDigest + R"(")"));
    site.write("packages/léxico 1.1.msi", "abc");
    MktimeClock clock;
    const SiteReport report = lintSite(site.root(), clock);
    EXPECT_EQ(describe(report), "");
    EXPECT_EQ(report.packages, 1);
}

TEST(SiteLintTest, EachFaultIsReportedOnceWhereItIs) {
    const std::vector<Fault> faults = {
        {"a catalogue carrying another build's hash",
         [](const TempSite& s) { s.write("setups/Dic/4.0.xml", setups(kNewCode, R"(name="dic-4.0.1.msp" sha256=")" + kAbcDigest + R"(")")); },
         "setups/Dic/4.0.xml", 4, false, "sha256 is not the digest of"},
        {"a package not published",
         [](const TempSite& s) { std::filesystem::remove(s.root() / "packages/dic-4.0.1.msp"); },
         "setups/Dic/4.0.xml", 4, false, "dic-4.0.1.msp is not in"},
        {"a product without setups",
         [](const TempSite& s) { std::filesystem::rename(s.root() / "setups/Dic", s.root() / "setups/Dicionario"); },
         "products.xml", 3, false, "product \"Dic\" has no setups/Dic/"},
        {"the new product code not listed",
         [](const TempSite& s) { s.write("products.xml", products("{00000000-0000-4000-8000-000000000000}")); },
         "setups/Dic/4.0.xml", 2, true, "is not listed for product \"Dic\""},
        {"a version file the server never serves",
         [](const TempSite& s) { s.write("setups/Dic/4.1+beta.xml", setups(kNewCode, kPatch)); },
         "setups/Dic/4.1+beta.xml", 0, false, "serve no file of this name"},
        {"a package the servers never serve",
         [](const TempSite& s) {
             s.write("setups/Dic/4.0.xml", setups(kNewCode, R"(name="dic+4.0.1.msp" args="" sha256=")" + kXsDigest + R"(")"));
             s.write("packages/dic+4.0.1.msp", std::string(2048, 'x'));
         },
         "setups/Dic/4.0.xml", 4, false, "serve no package of this name"},
        {"an update package that brings no higher version",
         [](const TempSite& s) {
             s.package("packages/dic-4.0.2.msi", "4.0.0");
             s.write("setups/Dic/4.0.xml", setups(kNewCode, R"(name="dic-4.0.2.msi" args="" sha256=")" +
                                                                sha256Of(s.root() / "packages/dic-4.0.2.msi") + R"(")"));
         },
         "setups/Dic/4.0.xml", 4, true, "has ProductVersion 4.0.0, not above this catalogue's version 4.0"},
        {"a product name the servers never serve",
         [](const TempSite& s) {
             s.write("products.xml", "<?xml version=\"1.0\"?>\n<catalog><products>\n<product id=\"x\" name=\"Dic/2\">"
                                     "<productCode>" + kOldCode + "</productCode></product>\n</products></catalog>\n");
         },
         "products.xml", 3, false, "serve no product of this name"},
        {"a catalogue that is not well-formed",
         [](const TempSite& s) { s.write("setups/Dic/default.xml", "<catalog>\n<setups>\n</catalog>\n"); },
         "setups/Dic/default.xml", 3, false, "well-formed"},
        {"the page asking for another version",
         [](const TempSite& s) { s.write("index.html", page("ZeltoUpdate.cab#version=1,0,0,14")); },
         "index.html", 3, false, "asks for version 1,0,0,14 but ZeltoUpdate.cab installs 1,0,0,15"},
        {"the page without a version",
         [](const TempSite& s) { s.write("index.html", page("ZeltoUpdate.cab")); },
         "index.html", 3, true, "no #version="},
        {"the cabinet not published",
         [](const TempSite& s) { std::filesystem::remove(s.root() / "packages/ZeltoUpdate.cab"); },
         "index.html", 3, false, "which the site does not hold"},
        {"a cabinet for another class",
         [](const TempSite& s) {
             s.cabinet("packages/ZeltoUpdate.cab", {{"ZeltoUpdate.inf", "[ZeltoUpdate.ocx]\r\nclsid={00000000-1111-2222-3333-444444444444}\r\nFileVersion=1,0,0,15\r\n"}});
         },
         "index.html", 3, false, "installs no control of class"},
    };
    MktimeClock clock;
    for (const Fault& fault : faults) {
        TempSite site("site-fault");
        layOut(site);
        fault.publish(site);
        const SiteReport report = lintSite(site.root(), clock);
        const std::string wanted = (site.root() / fault.file).string();
        int count = 0;
        bool matched = false;
        for (const SiteReport::File& f : report.files) {
            for (const Problem& p : f.problems) {
                ++count;
                matched = matched || (f.path == wanted && p.line == fault.line && p.warning == fault.warning &&
                                      p.message.find(fault.fragment) != std::string::npos);
            }
        }
        EXPECT_TRUE(matched && count == 1) << fault.what << ":\n" << describe(report);
    }
}

}  // namespace
}  // namespace zu::tool
