#pragma once
// The code a call fails with: the ComError it throws, or ok when it returns.
#include <utility>

#include "common/ComError.h"

namespace zu::test {

template <class F>
HResult failureOf(F&& call) {
    try {
        std::forward<F>(call)();
    } catch (const ComError& e) {
        return e.code();
    }
    return hr::ok;
}

}  // namespace zu::test
