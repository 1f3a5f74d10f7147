#pragma once
// Splits a fuzz input into texts: pieces separated by a 0 byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zu::fuzz {

inline std::vector<std::string> pieces(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> out(count);
    std::size_t piece = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && piece + 1 < count) {
            ++piece;
            continue;
        }
        out[piece] += static_cast<char>(data[i]);
    }
    return out;
}

}  // namespace zu::fuzz
