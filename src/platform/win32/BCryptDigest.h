#pragma once
// SHA-256 through the system's CNG provider (bcrypt.dll).
#include "common/Digest.h"

namespace zu {

class BCryptDigests final : public DigestFactory {
public:
    std::unique_ptr<Sha256> sha256() override;
};

}  // namespace zu
