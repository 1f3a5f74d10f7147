// Path tokens, registry locations and the upload policy over arbitrary texts.
#include <cstdlib>

#include "FuzzInput.h"
#include "platform/memory/MemoryRegistry.h"
#include "common/PathTokens.h"
#include "inspect/RegistryLocation.h"
#include "inspect/RegistryProbes.h"
#include "inspect/UploadPolicy.h"
#include "platform/portable/PortableSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = zu::fuzz::pieces(data, size, 3);
    const zu::Utf8Locale locale;
    zu::PathTokens tokens{in[1], in[2]};

    std::string text = in[0];
    tokens.substitute(text, &locale);
    // Substitution only ever inserts the two values where the tokens stood.
    if (in[0].find("$PRODUCT_REGPATH") == std::string::npos && in[0].find("$CSIDL_APPDATA") == std::string::npos &&
        text != in[0])
        std::abort();

    for (bool root : {false, true})
        for (bool value : {false, true}) {
            const zu::RegistryLocation loc = zu::splitRegistryLocation(text, root, value);
            if (!root && loc.root) std::abort();
            if (!value && !loc.valueName.empty()) std::abort();
            if (loc.keyPath.size() + loc.valueName.size() > text.size()) std::abort();
        }

    // A key the policy allows always begins with the family key.
    if (zu::isProductUploadKey(text) && text.size() < 17) std::abort();
    if (zu::isLocalFilePath(text) && text.size() >= 2 && (text[0] == '\\' || text[0] == '/') &&
        (text[1] == '\\' || text[1] == '/'))
        std::abort();

    zu::MemoryRegistry registry;
    registry.addString(zu::RegistryRoot::LocalMachine, "Software\\Velmora\\Dic\\3.0", "Folder", in[2]);
    registry.addString(zu::RegistryRoot::CurrentUser, "Software\\Velmora\\Dic", "Folder", in[1]);
    zu::readRegistryLocation(registry, tokens, locale, in[0]);
    return 0;
}
