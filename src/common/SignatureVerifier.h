#pragma once
// Port: the platform's verdict on a package file's Authenticode signature, and the facts
// about its signer that the machine's list of publishers is matched against.
#include <string>

#include "common/ComError.h"

namespace zu {

enum class SignatureVerdict {
    trusted,    // signed, digest intact, chain to a trusted root
    unsigned_,  // no signature at all
    untrusted,  // signed, but altered, expired, revoked or from an untrusted root
};

struct PackageSignature {
    SignatureVerdict verdict = SignatureVerdict::unsigned_;
    // The common name (CN) of the signing certificate's subject, read from its attributes
    // as encoded, in the core's text; "" when the subject has none. Several CNs come all,
    // in order, joined by NUL; a NUL inside a CN stays, and a CN that the core's text cannot
    // hold exactly (or whose subject cannot be read) gets a NUL added. So a name holding a
    // NUL is never one exact CN.
    std::string signer;
    HResult code = hr::ok;   // the platform's own result, for the log and the message
    // SHA-256 of the signing certificate (its DER encoding): 64 lower-case hex digits, or
    // "" when there is no signer.
    std::string thumbprint{};
};

class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    virtual PackageSignature verify(const std::string& path) = 0;
};

}  // namespace zu
