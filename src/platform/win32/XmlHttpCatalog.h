#pragma once
// Catalogue GET through "Msxml2.XMLHTTP" (synchronous), http and https only, asking the
// server and every cache on the way for a fresh copy. XMLHTTP follows redirects itself and
// does not show them. COM must be initialised on the calling thread.
#include "catalog/CatalogHttp.h"

namespace zu {

class XmlHttpCatalog final : public CatalogHttp {
public:
    std::string get(const std::string& url) override;
};

}  // namespace zu
