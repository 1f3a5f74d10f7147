#pragma once
// A catalogue GET that asks the transfer gate first: a refused address fails like an
// unreachable server (ComError, access denied) and no request is made.
#include "catalog/CatalogHttp.h"
#include "common/ComError.h"
#include "common/TransferGate.h"

namespace zu {

class GatedCatalogHttp final : public CatalogHttp {
public:
    GatedCatalogHttp(CatalogHttp& http, const TransferGate& gate) : http_(http), gate_(gate) {}

    std::string get(const std::string& url) override {
        if (!gate_.allows(url)) throw ComError(hr::accessDenied, "catalogue address refused: " + url);
        return http_.get(url);
    }

private:
    CatalogHttp& http_;
    const TransferGate& gate_;
};

}  // namespace zu
