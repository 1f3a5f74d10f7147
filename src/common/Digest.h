#pragma once
// Port: SHA-256 over bytes handed in as they stream past (platform crypto, never our own).
#include <cstddef>
#include <memory>
#include <string>

namespace zu {

class Sha256 {
public:
    virtual ~Sha256() = default;
    virtual void update(const void* bytes, std::size_t count) = 0;
    // The digest of the bytes so far, as 64 lower-case hex digits; more may follow.
    virtual std::string hexSoFar() = 0;
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    virtual std::string finishHex() = 0;
};

class DigestFactory {
public:
    virtual ~DigestFactory() = default;
    virtual std::unique_ptr<Sha256> sha256() = 0;
};

}  // namespace zu
