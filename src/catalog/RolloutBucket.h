#pragma once
// The machine's place in a setup's staged rollout.
#include <string>

namespace zu {

class DigestFactory;
class Locale;

// The first four bytes of SHA-256 over the UTF-8 text `salt` + ":" + `installId` (the id
// exactly as stored, braces included), read as a big-endian unsigned number, modulo
// 10 000. Both texts are the core's (made UTF-8 by `locale`), so every front end and every
// code page gives a machine the same bucket.
int rolloutBucket(DigestFactory& digests, const Locale& locale, const std::string& salt, const std::string& installId);

}  // namespace zu
