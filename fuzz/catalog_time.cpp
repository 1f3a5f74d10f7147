// The number readers of catalogue and registry texts: release times ("lastmodified") and
// installed-version subkey names.
#include <cstdlib>
#include <string_view>

#include "common/ComError.h"
#include "inspect/CatalogTime.h"
#include "inspect/InstalledVersion.h"
#include "platform/portable/PortableSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const zu::MktimeClock clock;
    try {
        const std::int64_t instant = zu::catalogInstant(clock, text);
        if (instant < 0 || instant > 32535215999) std::abort();  // outside the accepted range
    } catch (const zu::ComError& e) {
        if (e.code() != zu::hr::invalidArg) std::abort();
    }
    const auto version = zu::leadingVersion(text);
    for (const std::string& part : version)
        if (part.empty() || (part.size() > 1 && part[0] == '0')) std::abort();  // components are canonical
    if (zu::compareVersions(version, version) != 0) std::abort();
    return 0;
}
