#pragma once
// `sign`, `key new` and `verify`: the vendor's side of signed catalogues, the same in the
// native and the Windows build (each brings its own crypto).
#include <ostream>
#include <string>
#include <vector>

namespace zu {
class DigestFactory;
class EcdsaVerifier;
class Locale;
class WallClock;
}  // namespace zu

namespace zu::tool {

class KeyStore;

struct SigningTools {
    KeyStore& keys;
    DigestFactory& digests;
    EcdsaVerifier& ecdsa;
    const Locale& locale;
    const WallClock& clock;
    std::ostream& out;
    std::ostream& err;
};

inline constexpr const char* kSigningUsage =
    "       zelto-catalog sign FILE --key KEY.pem --serial N --expires YYYY-MM-DDThh:mm:ssZ\n"
    "                          --scope products|product:NAME [--pass env:VAR|file:PATH] [-o OUT]\n"
    "       zelto-catalog key new NAME [--pass env:VAR|file:PATH]\n"
    "       zelto-catalog verify FILE --keys KEYS [--needed N] [--scope SCOPE]\n";

// Each takes the words after its command (paths in UTF-8) and answers the exit code:
// 0 done (verify: accepted), 1 refused (verify) or not signed, 2 usage or unreadable input.
int signCommand(const std::vector<std::string>& args, const SigningTools& tools);
int keyCommand(const std::vector<std::string>& args, const SigningTools& tools);
int verifyCommand(const std::vector<std::string>& args, const SigningTools& tools);

// The keys of a KEYS file: one CatalogKeys entry (base64 DER) per line; blank lines and
// lines starting with "#" are skipped.
std::vector<std::string> readKeyList(const std::string& text);

// What a signature block says and how each signature fares against `keys`; the verdict
// is judged for `scope` (the file's own when empty) with no serial seen before.
struct SignatureReport {
    std::string text;   // lines for a person
    bool accepted = false;
    std::string rule;   // of a refusal
};
SignatureReport reportSignatures(const std::string& bytes, const std::vector<std::string>& keys, std::uint32_t needed,
                                 const std::string& scope, const SigningTools& tools);

// lint's view of a catalogue's signatures: an error when `keys` refuse it for `scope`, a
// warning when it expires within 7 days.
struct Problem;
std::vector<Problem> signatureProblems(const std::string& bytes, const std::vector<std::string>& keys,
                                       const std::string& scope, const SigningTools& tools);

}  // namespace zu::tool
