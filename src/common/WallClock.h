#pragma once
// Port: the calendar time now, in UTC, for what expires (signed catalogues).
#include <chrono>
#include <cstdint>

namespace zu {

class WallClock {
public:
    virtual ~WallClock() = default;
    // Seconds since 1970-01-01T00:00:00Z.
    virtual std::int64_t utcSeconds() const = 0;
};

// The standard library's system clock (no OS header needed).
class SystemWallClock final : public WallClock {
public:
    std::int64_t utcSeconds() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace zu
