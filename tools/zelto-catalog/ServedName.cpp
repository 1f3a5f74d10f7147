/*
 * Checks a UTF-8 name against the served-name rule byte by byte, and folds names for comparison
 * without regard to case. Beyond ASCII, only two-byte C3 sequences are treated as letters.
 */
#include "ServedName.h"

#include <optional>

namespace zu::tool {
namespace {

bool isAsciiLetterOrDigit(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// An accented letter of U+00C0..U+00FF (× and ÷ are not letters) is C3 80..C3 BF in UTF-8.
bool isAccentedLetter(unsigned char lead, unsigned char trail) {
    // Trail bytes 0x97 and 0xB7 are × (U+00D7) and ÷ (U+00F7).
    return lead == 0xC3 && trail >= 0x80 && trail <= 0xBF && trail != 0x97 && trail != 0xB7;
}

}  // namespace

bool servedName(std::string_view name) {
    if (name.empty() || name.size() > kMaxServedNameBytes || name.find("..") != std::string_view::npos) return false;
    bool first = true;
    char last = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        bool letter = isAsciiLetterOrDigit(c);
        if (c >= 0x80) {
            // A byte above 0x7F must start an accepted pair. Its trail byte is skipped and the
            // pair counts as a letter, so "É.msi" passes.
            if (i + 1 == name.size() || !isAccentedLetter(c, static_cast<unsigned char>(name[i + 1]))) return false;
            letter = true;
            ++i;
        } else if (!letter && c != ' ' && c != '.' && c != '_' && c != '-') {
            return false;
        }
        if (first && !letter) return false;
        first = false;
        // For a pair, `last` holds the lead byte 0xC3, which is never '.' or a blank.
        last = static_cast<char>(c);
    }
    return last != '.' && last != ' ';
}

std::string foldedName(std::string_view name) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto& c = reinterpret_cast<unsigned char&>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            auto& trail = reinterpret_cast<unsigned char&>(out[i + 1]);
            // C3 80..9E are the capitals À..Þ, and adding 0x20 gives à..þ; × (0x97) is kept. The
            // trail byte is then skipped.
            if (trail >= 0x80 && trail <= 0x9E && trail != 0x97) trail = static_cast<unsigned char>(trail + 0x20);
            ++i;
        }
    }
    return out;
}

}  // namespace zu::tool
