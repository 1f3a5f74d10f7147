/*
 * Expands both path tokens in place, in order, so a registry path value holding "$CSIDL_APPDATA"
 * is expanded in the second pass.
 */
#include "common/PathTokens.h"

#include "common/Text.h"

namespace zu {

void PathTokens::substitute(std::string& text, const Locale* locale) const {
    replaceAll(text, "$PRODUCT_REGPATH", productRegistryPath, locale);
    replaceAll(text, "$CSIDL_APPDATA", appDataFolder, locale);
}

}  // namespace zu
