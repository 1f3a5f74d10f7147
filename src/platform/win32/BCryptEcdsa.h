#pragma once
// ECDSA P-256 verification through the system's CNG provider (bcrypt.dll).
#include "common/EcdsaVerifier.h"

namespace zu {

class BCryptEcdsa final : public EcdsaVerifier {
public:
    bool verifyP256(std::string_view publicKey, std::string_view digest, std::string_view signature) override;
};

}  // namespace zu
