#pragma once
// Catalogue GET through libcurl, http and https only, asking caches for a fresh copy.
// Proxies come from the environment (libcurl's default). Up to five redirects are
// followed, each to an http or https address that `hops` (when given) allows. The body
// is handed back as UTF-8 text.
#include <string>

#include "catalog/CatalogHttp.h"
#include "common/ComError.h"
#include "common/TransferGate.h"

namespace zu {

class CurlCatalogHttp final : public CatalogHttp {
public:
    explicit CurlCatalogHttp(const TransferGate* hops = nullptr) : hops_(hops) {}
    std::string get(const std::string& url) override;

private:
    const TransferGate* hops_;
};

// The failure code a transport error carries: the WinINet-style code the Windows HTTP
// object reports for the same situation (exposed for tests).
HResult curlFailureCode(int curlCode);

// `body` as UTF-8, given the response's Content-Type header value (may be empty):
// ISO-8859-1 and windows-1252 bodies are decoded, anything else passes unchanged
// (without a UTF-8 byte-order mark).
std::string bodyAsUtf8(const std::string& body, const std::string& contentType);

}  // namespace zu
