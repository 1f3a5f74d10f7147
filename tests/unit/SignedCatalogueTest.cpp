// Reading the signature block of a catalogue file: what is content, what is signed, and
// which files carry signature data that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "support/SignedCatalogues.h"
#include "trust/SignedCatalogue.h"

namespace zu {
namespace {

namespace sc = test::signed_catalogues;

const std::string kFields = "<?zelto-catalog serial=\"5\" expires=\"2027-06-01T00:00:00Z\" scope=\"product:Dic\"?>";
const std::string kSignature = "<?zelto-signature key=\"" + sc::kKeyAId + "\" value=\"" + std::string(86, 'A') + "==\"?>";

TEST(SignedCatalogue, TheContentIsEveryByteBeforeTheBlock) {
    const CatalogueEnvelope signedByA = readEnvelope(sc::kSetupsByA);
    ASSERT_TRUE(signedByA.fields) << signedByA.problem;
    EXPECT_EQ(signedByA.content, sc::kSetups);
    EXPECT_EQ(signedByA.fields->serial, 5u);
    EXPECT_EQ(signedByA.fields->expires, "2027-06-01T00:00:00Z");
    EXPECT_EQ(signedByA.fields->scope, "product:Dic");
    ASSERT_EQ(signedByA.signatures.size(), 1u);
    EXPECT_EQ(signedByA.signatures[0].keyId, sc::kKeyAId);
    EXPECT_EQ(signedByA.signatures[0].value.size(), 64u);
    EXPECT_EQ(readEnvelope(sc::kSetupsByAB).signatures.size(), 2u);

    const CatalogueEnvelope plain = readEnvelope(sc::kSetups);
    EXPECT_FALSE(plain.signatureData);
    EXPECT_EQ(plain.content, sc::kSetups);

    // Blanks between and after the instructions, and none at all, are the same block.
    const std::string tight = "<catalog/>" + kFields + kSignature;
    EXPECT_EQ(readEnvelope(tight).content, "<catalog/>");
    EXPECT_TRUE(readEnvelope("<catalog/>\r\n" + kFields + " \t" + kSignature + "\r\n\r\n").fields);
}

TEST(SignedCatalogue, SignatureDataThatCannotBeReadIsAProblemNotContent) {
    const std::string root = "<catalog/>\n";
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"signatures without fields", root + kSignature},
        {"fields without signatures", root + kFields},
        {"fields after a signature", root + kFields + kSignature + kFields},
        {"a comment after the block", root + kFields + kSignature + "<!-- x -->"},
        {"an instruction inside the root", "<catalog>" + kFields + kSignature + "</catalog>"},
        {"a serial of zero", root + "<?zelto-catalog serial=\"0\" expires=\"2027-06-01T00:00:00Z\" scope=\"products\"?>" + kSignature},
        {"a serial with a leading zero", root + "<?zelto-catalog serial=\"05\" expires=\"2027-06-01T00:00:00Z\" scope=\"products\"?>" + kSignature},
        {"a local time", root + "<?zelto-catalog serial=\"5\" expires=\"2027-06-01T00:00:00\" scope=\"products\"?>" + kSignature},
        {"the 31st of June", root + "<?zelto-catalog serial=\"5\" expires=\"2027-06-31T00:00:00Z\" scope=\"products\"?>" + kSignature},
        {"another scope", root + "<?zelto-catalog serial=\"5\" expires=\"2027-06-01T00:00:00Z\" scope=\"vendor\"?>" + kSignature},
        {"an unknown field", root + "<?zelto-catalog serial=\"5\" expires=\"2027-06-01T00:00:00Z\" scope=\"products\" x=\"1\"?>" + kSignature},
        {"a field twice", root + "<?zelto-catalog serial=\"5\" serial=\"6\" scope=\"products\"?>" + kSignature},
        {"a short signature", root + kFields + "<?zelto-signature key=\"" + sc::kKeyAId + "\" value=\"AAAA\"?>"},
        {"an upper-case key id", root + kFields + "<?zelto-signature key=\"" + std::string(64, 'A') + "\" value=\"" + std::string(86, 'A') + "==\"?>"},
    };
    for (const auto& c : cases) {
        const CatalogueEnvelope envelope = readEnvelope(c.file);
        EXPECT_TRUE(envelope.signatureData) << c.what;
        EXPECT_FALSE(envelope.fields) << c.what;
        EXPECT_FALSE(envelope.problem.empty()) << c.what;
    }
    // Other instructions are the vendor's content.
    EXPECT_FALSE(readEnvelope(root + "<?xml-stylesheet href=\"a.xsl\"?>").signatureData);
    EXPECT_FALSE(readEnvelope(root + "<?zelto-catalogue x?>").signatureData);
}

TEST(SignedCatalogue, TheMessageNamesFormatKeyFieldsAndLength) {
    SignedFields fields{42, "2027-01-31T12:00:00Z", 0, "product:Dic"};
    EXPECT_EQ(signedMessage("<catalog/>", fields, "ab12"),
              "zelto-catalog-signature 1\nkey ab12\nserial 42\nexpires 2027-01-31T12:00:00Z\nscope product:Dic\n"
              "length 10\n<catalog/>");
    fields.serial = 1;
    fields.expires = "2027-06-01T00:00:00Z";
    fields.scope = "products";
    const std::vector<CatalogueSignature> signatures{{std::string(64, 'e'), std::string(64, '\0')}};
    const std::string file = "<catalog/>\n" + signatureBlock(fields, signatures);
    const CatalogueEnvelope read = readEnvelope(file);
    ASSERT_TRUE(read.fields) << read.problem;
    EXPECT_EQ(read.content, "<catalog/>\n");
    EXPECT_EQ(read.fields->scope, "products");
    EXPECT_EQ(read.signatures[0].value, std::string(64, '\0'));
}

TEST(SignedCatalogue, UtcTimesAreReadExactly) {
    EXPECT_EQ(parseUtcTime("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(parseUtcTime("2000-02-29T23:59:59Z"), 951868799);
    EXPECT_EQ(parseUtcTime("2027-06-01T00:00:00Z"), 1811808000);
    for (const char* bad : {"2001-02-29T00:00:00Z", "2027-13-01T00:00:00Z", "2027-06-01T24:00:00Z",
                            "2027-06-01T00:00:60Z", "2027-06-01 00:00:00Z", "2027-6-01T00:00:00Z", ""})
        EXPECT_FALSE(parseUtcTime(bad)) << bad;
    for (std::int64_t t : {0LL, 951868799LL, 1811808000LL, 4102444800LL})
        EXPECT_EQ(parseUtcTime(formatUtcTime(t)), t);
}

}  // namespace
}  // namespace zu
