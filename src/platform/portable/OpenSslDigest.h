#pragma once
// SHA-256 through OpenSSL's libcrypto.
#include "common/Digest.h"

namespace zu {

class OpenSslDigests final : public DigestFactory {
public:
    std::unique_ptr<Sha256> sha256() override;
};

}  // namespace zu
