/*
 * Hashes the salt and install id with SHA-256 and maps the first 32 bits of the digest to a bucket
 * from 0 to 9999.
 */
#include "catalog/RolloutBucket.h"

#include <cstdint>

#include "common/Digest.h"
#include "common/Locale.h"

namespace zu {

int rolloutBucket(DigestFactory& digests, const Locale& locale, const std::string& salt, const std::string& installId) {
    const std::string text = locale.toUtf8(salt + ":" + installId);
    const auto sha = digests.sha256();
    sha->update(text.data(), text.size());
    const std::string hex = sha->finishHex();
    std::uint32_t leading = 0;
    // Each of the first eight lowercase hex digits adds four bits, most significant first.
    for (char c : hex.substr(0, 8)) leading = leading << 4 | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    return static_cast<int>(leading % 10000);
}

}  // namespace zu
