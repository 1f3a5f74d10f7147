#pragma once
// Small portable adapters: XDG application-data folder, UTF-8 locale, mktime clock,
// random UUIDs.
#include "common/Locale.h"
#include "common/Shell.h"
#include "common/LocalClock.h"
#include "common/UuidSource.h"

namespace zu {

// $XDG_CONFIG_HOME, else ~/.config.
class XdgShell final : public Shell {
public:
    std::string appDataFolder() override;
};

// UTF-8 text: no double-byte lead bytes; lower-casing of ASCII and Latin-1 letters;
// documents in UTF-8, UTF-16 or the Western single-byte charsets decoded.
class Utf8Locale final : public Locale {
public:
    bool isLeadByte(unsigned char) const override { return false; }
    std::string toLower(std::string_view text) const override;
    std::string decodeText(std::string_view bytes, std::string_view charset) const override;
    std::string toUtf8(std::string_view text) const override { return std::string(text); }
};

class MktimeClock final : public LocalClock {
public:
    std::optional<std::int64_t> toInstant(const CivilTime& t) const override;
};

class RandomUuidSource final : public UuidSource {
public:
    std::string newUuid() override;
};

}  // namespace zu
