// The persisted form read from arbitrary items: whatever it takes, saving it again and
// reading that back gives the same properties.
#include <cstdlib>
#include <map>

#include "FuzzInput.h"
#include "control/PersistedForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Any name byte picks a name by its remainder modulo the 12 names.
    static const char* const kNames[] = {"_Version",  "_ExtentX",   "_ExtentY",    "_StockProps",
                                         "productsCatalogURL", "productName", "productVersion", "catalogURL",
                                         "downloadURL", "uploadURL", "allowUploads", "other"};
    // Items: a name byte, a type byte, then the value up to the next 0 byte.
    std::map<std::string, zu::PersistValue> stored;
    // Each pass takes a name byte and a type byte, reads the value up to a 0 byte or the end, then
    // steps past that 0. For example, 5, 2, 'a', 'b', 0 stores the string "ab" under productName.
    std::size_t i = 0;
    while (i + 2 <= size) {
        const std::string name = kNames[data[i] % std::size(kNames)];
        const int type = data[i + 1] % 3;
        i += 2;
        std::string value;
        while (i < size && data[i] != 0) value += static_cast<char>(data[i++]);
        ++i;
        if (type == 0) {
            std::int32_t n = 0;
            // Unsigned arithmetic wraps instead of overflowing: "ab" gives 97*31+98 = 3105.
            for (char c : value) n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * 31u + static_cast<unsigned char>(c));
            // A later item with the same name replaces the earlier one.
            stored[name] = n;
        } else if (type == 1) {
            // True only when the first byte is odd.
            stored[name] = !value.empty() && (value[0] & 1);
        } else {
            stored[name] = value;
        }
    }
    auto lookup = [&](const std::string& name) -> std::optional<zu::PersistValue> {
        const auto it = stored.find(name);
        if (it == stored.end()) return std::nullopt;
        return it->second;
    };

    zu::ControlProperties props;
    zu::Extent extent;
    zu::loadPersistedForm(props, extent, lookup);

    std::map<std::string, zu::PersistValue> saved;
    for (const zu::PersistedItem& item : zu::savePersistedForm(props, extent)) saved[item.name] = item.value;
    zu::ControlProperties again;
    zu::Extent againExtent;
    zu::loadPersistedForm(again, againExtent, [&](const std::string& name) -> std::optional<zu::PersistValue> {
        const auto it = saved.find(name);
        if (it == saved.end()) return std::nullopt;
        return it->second;
    });
    // Only the second load is compared with the first, so the form must reach a fixed point after
    // one save; what was stored at first may differ.
    if (!(again == props) || !(againExtent == extent)) std::abort();
    return 0;
}
