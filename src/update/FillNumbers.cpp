/*
 * Fills each "%d" of a pattern in turn with the next number; extra numbers are ignored and extra
 * "%d" stay as they are.
 */
#include <string>

#include "common/Text.h"
#include "update/Phases.h"

namespace zu {

std::string fillNumbers(std::string pattern, std::initializer_list<long long> numbers) {
    std::size_t from = 0;
    for (long long n : numbers) {
        const std::size_t at = pattern.find("%d", from);
        if (at == std::string::npos) break;
        const std::string digits = decimal(n);
        pattern.replace(at, 2, digits);
        // The search resumes past the inserted digits: ("%d of %d", {1, 3}) gives "1 of 3".
        from = at + digits.size();
    }
    return pattern;
}

}  // namespace zu
