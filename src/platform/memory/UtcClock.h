#pragma once
// The time zone in memory: local time is UTC, with no zone files and no process state.
// Fields are normalised as mktime normalises them (month 13, day 32, minute -1...).
#include "common/LocalClock.h"

namespace zu {

class UtcClock final : public LocalClock {
public:
    std::optional<std::int64_t> toInstant(const CivilTime& t) const override;
};

}  // namespace zu
