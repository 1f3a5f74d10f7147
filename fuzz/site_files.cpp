// The readers of a published site that the catalogue tool runs on files a vendor did not
// write by hand: the page scan for <object> codebases and the cabinet reader (its table,
// its MSZIP folders, the .inf inside). The input is a page, a 0 byte, a cabinet. Nothing
// may crash, hang or expand without bound; a damaged cabinet is refused with
// std::runtime_error.
#include <cstdlib>
#include <stdexcept>

#include "Cabinet.h"
#include "CodebaseCheck.h"
#include "FuzzInput.h"

namespace {
constexpr std::size_t kReadCap = 1u << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> parts = zu::fuzz::pieces(data, size, 2);
    const std::string& page = parts[0];
    const zu::tool::CodebaseCheck check =
        zu::tool::checkCodebases(page, [](const std::string&) { return std::optional<std::filesystem::path>(); });
    if (check.codebases < 0 || static_cast<std::size_t>(check.codebases) > page.size()) std::abort();
    zu::tool::infFileVersion(page, "{87B67A91-B92F-40C1-98D6-033A886E5512}");
    try {
        const zu::tool::Cabinet cabinet(parts[1]);
        for (const auto& entry : cabinet.entries()) {
            try {
                const std::string bytes = cabinet.read(entry, kReadCap);
                if (bytes.size() != entry.bytes) std::abort();  // a read gives the whole entry or fails
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
