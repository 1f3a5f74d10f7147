// File times as the Win32 file search reports them, converted to seconds since 1970.
#include <gtest/gtest.h>

#include "platform/win32/Win32FileSystem.h"

namespace zu {
namespace {

TEST(Win32FileTimeTest, EveryFileTimeConverts) {
    const struct {
        std::uint64_t ticks;
        std::int64_t seconds;
    } cases[] = {
        {116444736000000000ULL, 0},                         // 1970
        {116444736000000000ULL + 9999999, 0},               // fractions dropped
        {116444736000000000ULL - 1, -1},                    // towards the past before 1970
        {0, -11644473600},                                  // 1601
        {0x7FFFFFFFFFFFFFFFULL, 910692730085},              // the largest signed value
        {0x8000000000000000ULL, 910692730085},              // high bit set
        {0xFFFFFFFFFFFFFFFFULL, 1833029933770},             // every bit set
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileTimeToUnixSeconds(static_cast<std::uint32_t>(c.ticks >> 32), static_cast<std::uint32_t>(c.ticks)),
                  c.seconds)
            << std::hex << c.ticks;
}

}  // namespace
}  // namespace zu
