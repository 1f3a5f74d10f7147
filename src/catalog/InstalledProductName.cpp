/*
 * Reads the ProductName property of an installed product through the installer with its UI
 * switched off, and returns false when the product cannot be opened or the property cannot be
 * read.
 */
#include "catalog/InstalledProductName.h"

#include "common/Installer.h"

namespace zu {

bool readInstalledProductName(Installer& installer, const std::string& productCode, std::string& name) {
    installer.setInternalUI(msi::uiNone);
    InstallerHandle opened = 0;
    if (installer.openProduct(productCode, opened) != msi::success) return false;
    const UniqueInstallerHandle product(installer, opened);

    std::string buffer;
    std::uint32_t length = 0;
    // The first call, with zero length, is expected to answer errorMoreData along with the length
    // needed, and only then is the property read again.
    std::uint32_t result = installer.getProductProperty(product.get(), "ProductName", buffer, length);
    if (result == msi::errorMoreData) {
        length += 1;  // room for the terminating zero
        result = installer.getProductProperty(product.get(), "ProductName", buffer, length);
    }
    if (result != msi::success) return false;
    name = buffer;
    return true;
}

}  // namespace zu
