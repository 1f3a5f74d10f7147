// The read size follows the stream's measured rate, never one quick sample.
#include <gtest/gtest.h>

#include "platform/win32/ReadPacer.h"

namespace zu::win {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Sample {
    std::size_t bytes;
    microseconds took;
};

// Each case gives the samples recorded, the bytes waiting to be read, and the size next() must
// return.
TEST(ReadPacer, SizesReadsByTheMeasuredRate) {
    const struct {
        const char* name;
        std::vector<Sample> samples;
        std::size_t available;
        std::size_t expected;
    } cases[] = {
        {"nothing measured: only what waits", {}, 8191, 8191},
        {"one byte at once says nothing yet", {{1, microseconds(5)}}, 1, 1},
        {"a trickle of a byte per 100 ms", {{1, microseconds(5)}, {1, milliseconds(100)}}, 1, 1},
        {"a flowing body reads the largest block", {{8191, microseconds(20)}, {262144, milliseconds(25)}}, 8191,
         ReadPacer::kMaxBlock},
        {"a moderate rate: about 100 ms of it", {{100000, milliseconds(50)}}, 100, 200000},
        {"more waiting than the largest block is read whole", {{10, milliseconds(30)}}, 300000, 300000},
        {"a flow that slows down shrinks the block",
         {{262144, milliseconds(20)}, {10, milliseconds(100)}},
         1,
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pacer per case, so no case's samples carry into another.
        ReadPacer pacer;
        for (const Sample& s : c.samples) pacer.record(s.bytes, s.took);
        EXPECT_EQ(pacer.next(c.available), c.expected);
    }
}

}  // namespace
}  // namespace zu::win
