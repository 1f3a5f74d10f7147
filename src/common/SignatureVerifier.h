#pragma once
// Port: the platform's verdict on a package file's Authenticode signature.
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
    std::string signer;      // the signing certificate's subject name, when signed
    HResult code = hr::ok;   // the platform's own result, for the log and the message
};

class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    virtual PackageSignature verify(const std::string& path) = 0;
};

}  // namespace zu
