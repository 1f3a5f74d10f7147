#pragma once
// The signature data a catalogue file carries after its root element, and the message a
// signature covers. A signed file is its content (every byte before the block) followed
// by the block: one `zelto-catalog` processing instruction with the signed fields, then
// one `zelto-signature` instruction per key, with blanks and line breaks between them and
// nothing else after them:
//
//   <?zelto-catalog serial="42" expires="2027-01-31T00:00:00Z" scope="product:Dic"?>
//   <?zelto-signature key="<64 hex digits>" value="<base64 of r and s>"?>
//
// A parser reads the instructions as comments; the control sets the block aside before it
// parses, so a signed and an unsigned copy of a catalogue give the same document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

struct SignedFields {
    std::uint64_t serial = 0;     // a positive integer, written without leading zeros
    std::string expires;          // "YYYY-MM-DDThh:mm:ssZ"
    std::int64_t expiresAt = 0;   // the same, in seconds since 1970 UTC
    std::string scope;            // as written (in the file's own encoding)
};

struct CatalogueSignature {
    std::string keyId;  // SHA-256 of the key's DER SubjectPublicKeyInfo, 64 lower-case hex digits
    std::string value;  // r and s, 32 bytes each
};

struct CatalogueEnvelope {
    // The bytes before the signature block: all of them when there is no block.
    std::string_view content;
    // Whether the file carries signature data at all (a block, or an instruction of ours
    // anywhere else).
    bool signatureData = false;
    // A well-formed block: its fields and at least one signature. Otherwise `problem`
    // says what is wrong (for the log and the tool).
    std::optional<SignedFields> fields;
    std::vector<CatalogueSignature> signatures;
    std::string problem;
};

inline constexpr std::string_view kFieldsTarget = "zelto-catalog";
inline constexpr std::string_view kSignatureTarget = "zelto-signature";

// Splits `bytes` into content and signature block and reads the block. The block is the
// trailing run of our instructions (blanks between them); a file whose instructions are
// followed by anything else has signature data but no block.
CatalogueEnvelope readEnvelope(std::string_view bytes);

// The message a key signs: a header naming the format, the key, the fields and the
// content's length, each on its own line, then the content's bytes unchanged:
//   "zelto-catalog-signature 1\nkey <id>\nserial <n>\nexpires <time>\nscope <scope>\n"
//   "length <bytes>\n" <content>
// Fields hold no line break (readEnvelope and the tool refuse them), and the content's
// length is given, so one message never reads as another.
std::string signedMessage(std::string_view content, const SignedFields& fields, std::string_view keyId);

// The block's text for `fields` and `signatures`, one instruction per line, each line
// ended by "\n".
std::string signatureBlock(const SignedFields& fields, const std::vector<CatalogueSignature>& signatures);

// "YYYY-MM-DDThh:mm:ssZ" (a real UTC date and time, seconds 00 to 59) as seconds since
// 1970 UTC; nothing for any other text.
std::optional<std::int64_t> parseUtcTime(std::string_view text);
std::string formatUtcTime(std::int64_t seconds);

// Whether `scope` is "products" or "product:" and a name, ASCII case ignored in the words.
bool isValidScope(std::string_view scope);

}  // namespace zu
