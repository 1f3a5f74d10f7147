#pragma once
// The machine's list of the package signers it accepts (TrustedPublishers). An entry is
// "CN=Name", or a bare "Name": a signer whose subject CN equals Name as a whole, ASCII case
// ignored (X.500 names match without regard to case); a subject without a CN, or with one
// that is not a single exact name, matches none. An entry "sha256:" followed by the
// signing certificate's SHA-256 thumbprint (64 hex digits, ":" or blanks between them
// allowed) pins that certificate. An entry that is neither admits nothing.
#include <string>
#include <string_view>
#include <vector>

#include "common/SignatureVerifier.h"

namespace zu {

class PublisherList {
public:
    explicit PublisherList(const std::vector<std::string>& entries);

    // Whether `signature`'s signer is listed (its verdict is not looked at).
    bool admits(const PackageSignature& signature) const;

private:
    std::vector<std::string> names_;
    std::vector<std::string> thumbprints_;  // 64 lower-case hex digits
};

}  // namespace zu
