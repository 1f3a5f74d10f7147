// The vendor's signing commands: a key made, a catalogue signed with it (and co-signed),
// verified as a control with keys would judge it, and the mistakes a vendor can make.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Problem.h"
#include "Signing.h"
#include "SigningCommands.h"
#include "TempSite.h"
#include "common/WallClock.h"
#include "platform/memory/FixedWallClock.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/OpenSslEcdsa.h"
#include "platform/portable/PortableSystem.h"
#include "trust/SignedCatalogue.h"

namespace zu::tool {
namespace {

const std::string kCatalogue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog prodId=\"77\"><setups>"
    "<setup id=\"1\" name=\"upd1.msp\" enable=\"1\"/></setups><dirs/><errors/></catalog>";

struct Signing : ::testing::Test {
    testing::TempSite site{"signing"};
    std::unique_ptr<KeyStore> keys = makeKeyStore();
    OpenSslDigests digests;
    OpenSslEcdsa ecdsa;
    Utf8Locale locale;
    FixedWallClock clock;  // 2026-12-01
    std::ostringstream out, err;

    SigningTools tools() { return SigningTools{*keys, digests, ecdsa, locale, clock, out, err}; }
    std::string path(const std::string& name) { return (site.root() / name).string(); }
    // The CatalogKeys entry of a new key NAME (NAME.pem in the site).
    std::string newKey(const std::string& name, std::vector<std::string> more = {}) {
        out.str("");
        std::vector<std::string> args{"new", path(name)};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_EQ(keyCommand(args, tools()), 0) << err.str();
        std::string entry = out.str();
        entry.pop_back();
        return entry;
    }
    int sign(const std::string& file, const std::string& key, std::vector<std::string> more = {}) {
        std::vector<std::string> args{file, "--key", path(key + ".pem"), "--serial", "7", "--expires",
                                      "2027-01-31T00:00:00Z", "--scope", "product:Dic"};
        args.insert(args.end(), more.begin(), more.end());
        return signCommand(args, tools());
    }
    std::string read(const std::string& file) { return *readText(file); }
    static std::optional<std::string> readText(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    SignatureReport verify(const std::string& file, std::vector<std::string> listed, std::uint32_t needed = 1,
                           const std::string& scope = "product:dic") {
        return reportSignatures(read(file), listed, needed, scope, tools());
    }
};

TEST_F(Signing, ASignedCatalogueIsTheSameContentAndVerifiesWithItsKey) {
    const std::string entryA = newKey("a");
    EXPECT_EQ(entryA.size(), 124u) << "the base64 of a 91-byte key";
    const std::string file = site.write("dic.xml", kCatalogue).string();
    ASSERT_EQ(sign(file, "a"), 0) << err.str();

    const std::string bytes = read(file);
    const CatalogueEnvelope envelope = readEnvelope(bytes);
    ASSERT_TRUE(envelope.fields) << envelope.problem;
    EXPECT_EQ(envelope.content, kCatalogue + "\n");
    EXPECT_EQ(envelope.fields->serial, 7u);
    EXPECT_EQ(verify(file, {entryA}).rule, "");
    EXPECT_TRUE(verify(file, {entryA}).accepted);
    EXPECT_EQ(verify(file, {entryA}, 1, "product:Atlas").rule, "scope");

    // Co-signed by a second key: both signatures stand; signed again by the first, it is
    // made anew rather than added twice.
    const std::string entryB = newKey("b");
    EXPECT_EQ(verify(file, {entryA, entryB}, 2).rule, "key");
    ASSERT_EQ(sign(file, "b"), 0) << err.str();
    ASSERT_EQ(sign(file, "a"), 0) << err.str();
    EXPECT_EQ(readEnvelope(read(file)).signatures.size(), 2u);
    EXPECT_TRUE(verify(file, {entryA, entryB}, 2).accepted);
    // Signed for a new serial, the old signatures go.
    ASSERT_EQ(sign(file, "a", {"--serial", "8"}), 0);  // the later --serial wins
    EXPECT_EQ(readEnvelope(read(file)).signatures.size(), 1u);
    EXPECT_NE(err.str().find("are replaced"), std::string::npos) << err.str();

    std::string tampered = read(file);
    tampered.replace(tampered.find("upd1"), 4, "evil");
    site.write("tampered.xml", tampered);
    EXPECT_EQ(verify(path("tampered.xml"), {entryA}).rule, "signature");
    out.str("");
    EXPECT_EQ(verifyCommand({path("tampered.xml"), "--keys", site.write("keys.txt", "# vendor\n" + entryA + "\n").string()},
                            tools()),
              1);
    EXPECT_NE(out.str().find("verdict: refused (signature)"), std::string::npos) << out.str();
}

TEST_F(Signing, AnEncryptedKeyNeedsItsPassphrase) {
    ::setenv("ZELTO_TEST_PASS", "segredo", 1);
    const std::string entry = newKey("locked", {"--pass", "env:ZELTO_TEST_PASS"});
    EXPECT_NE(read(path("locked.pem")).find("ENCRYPTED PRIVATE KEY"), std::string::npos);
    const std::string file = site.write("dic.xml", kCatalogue).string();
    EXPECT_EQ(sign(file, "locked"), 2);
    EXPECT_NE(err.str().find("--pass"), std::string::npos) << err.str();
    site.write("wrong.txt", "outro\n");
    EXPECT_EQ(sign(file, "locked", {"--pass", "file:" + path("wrong.txt")}), 2);
    site.write("right.txt", "segredo\n");
    ASSERT_EQ(sign(file, "locked", {"--pass", "file:" + path("right.txt")}), 0) << err.str();
    EXPECT_TRUE(verify(file, {entry}).accepted);
}

TEST_F(Signing, MistakesAreRefusedAndAPastExpiryOnlyWarned) {
    newKey("a");
    const std::string file = site.write("dic.xml", kCatalogue).string();
    EXPECT_EQ(keyCommand({"new", path("a")}, tools()), 2) << "an existing key is never overwritten";
    for (const auto& wrong : std::vector<std::vector<std::string>>{
             {"--serial", "0"}, {"--serial", "007"}, {"--expires", "2027-01-31"}, {"--scope", "vendor"},
             {"--scope", "product:a\"b"}}) {
        EXPECT_EQ(sign(file, "a", wrong), 2) << wrong[0] << " " << wrong[1];
        EXPECT_EQ(read(file), kCatalogue) << "nothing written";
    }
    site.write("utf16.xml", std::string("\xFF\xFE<\0c\0/\0>\0", 10));
    EXPECT_EQ(sign(path("utf16.xml"), "a"), 2);
    site.write("not-a-key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    EXPECT_EQ(sign(file, "not-a-key"), 2);

    err.str("");
    ASSERT_EQ(sign(file, "a", {"--expires", "2026-11-30T00:00:00Z", "-o", path("old.xml")}), 0);
    EXPECT_NE(err.str().find("already past"), std::string::npos) << err.str();
    EXPECT_EQ(read(file), kCatalogue) << "-o leaves the file as it was";
    EXPECT_EQ(verify(path("old.xml"), {newKey("c")}).rule, "key");
}

TEST_F(Signing, LintFailsARefusedCatalogueAndWarnsAWeekBeforeExpiry) {
    const std::string entry = newKey("a");
    const std::string file = site.write("dic.xml", kCatalogue).string();
    ASSERT_EQ(sign(file, "a"), 0) << err.str();  // expires 2027-01-31
    const std::string bytes = read(file);
    EXPECT_TRUE(signatureProblems(bytes, {entry}, "product:Dic", tools()).empty());
    const auto wrongScope = signatureProblems(bytes, {entry}, "product:Atlas", tools());
    ASSERT_EQ(wrongScope.size(), 1u);
    EXPECT_FALSE(wrongScope[0].warning);
    EXPECT_NE(wrongScope[0].message.find("refused (scope)"), std::string::npos) << wrongScope[0].message;
    clock.now = *parseUtcTime("2027-01-25T00:00:00Z");
    const auto soon = signatureProblems(bytes, {entry}, "product:Dic", tools());
    ASSERT_EQ(soon.size(), 1u);
    EXPECT_TRUE(soon[0].warning);
    EXPECT_NE(soon[0].message.find("expires 2027-01-31T00:00:00Z"), std::string::npos) << soon[0].message;
    EXPECT_FALSE(signatureProblems(kCatalogue, {entry}, "product:Dic", tools())[0].warning) << "unsigned";
}

}  // namespace
}  // namespace zu::tool
