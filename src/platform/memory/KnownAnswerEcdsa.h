#pragma once
// ECDSA without arithmetic, for worlds that hold no crypto (fuzzing, core tests that are
// not about signatures): a signature is valid exactly when its key, digest and value are
// one of the rows it was given, as a table of known answers made with a real key.
#include <string>
#include <vector>

#include "common/EcdsaVerifier.h"

namespace zu {

struct KnownAnswerEcdsa final : EcdsaVerifier {
    struct Row {
        std::string publicKey, digest, signature;
    };
    std::vector<Row> valid;

    bool verifyP256(std::string_view publicKey, std::string_view digest, std::string_view signature) override {
        for (const Row& row : valid)
            if (row.publicKey == publicKey && row.digest == digest && row.signature == signature) return true;
        return false;
    }
};

}  // namespace zu
