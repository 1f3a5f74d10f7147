#pragma once
// The calendar time in memory: it says what it is told.
#include "common/WallClock.h"

namespace zu {

struct FixedWallClock final : WallClock {
    std::int64_t now = 1796083200;  // 2026-12-01T00:00:00Z
    std::int64_t utcSeconds() const override { return now; }
};

}  // namespace zu
