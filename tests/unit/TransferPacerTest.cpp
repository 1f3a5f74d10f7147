// Transfer calls are sized by the connection's measured rate and grow gradually, never
// from one quick call.
#include <gtest/gtest.h>

#include <vector>

#include "common/TransferPacer.h"

namespace zu {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Call {
    std::size_t bytes;
    microseconds took;
};

TEST(TransferPacer, SizesCallsByTheMeasuredRate) {
    const struct {
        const char* name;
        std::vector<Call> calls;
        std::size_t floor;
        std::size_t expected;
    } cases[] = {
        {"nothing moved yet: the floor", {}, 8191, 8191},
        {"one quick byte only doubles", {{1, microseconds(5)}}, 1, 2},
        {"a trickle of a byte per 100 ms stays small", {{1, microseconds(5)}, {2, milliseconds(100)}}, 1, 2},
        {"a flowing connection doubles per call", {{8191, microseconds(20)}}, 8191, 16382},
        {"up to the largest block", {{131072, microseconds(300)}, {262144, microseconds(600)}}, 8191,
         256u * 1024},
        {"a moderate rate: about 100 ms of it", {{262144, milliseconds(500)}}, 8192, 52428},
        {"more waiting than the largest block is taken whole", {{10, milliseconds(30)}}, 300000, 300000},
        {"a connection that slows down shrinks the call", {{262144, milliseconds(1)}, {1000, milliseconds(1000)}}, 1,
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferPacer pacer(256 * 1024);
        for (const Call& call : c.calls) pacer.record(call.bytes, call.took);
        EXPECT_EQ(pacer.next(c.floor), c.expected);
    }
}

}  // namespace
}  // namespace zu
