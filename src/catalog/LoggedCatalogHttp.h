#pragma once
// A catalogue GET that writes each request to the support log: the address (the log
// drops its credentials), then the size of the answer or the failure's code (an address the gate
// refuses shows as access denied). Failures pass on as they came.
#include "catalog/CatalogHttp.h"
#include "common/ComError.h"
#include "common/Diagnostics.h"
#include "common/Text.h"

namespace zu {

class LoggedCatalogHttp final : public CatalogHttp {
public:
    LoggedCatalogHttp(CatalogHttp& http, const Diagnostics& diagnostics) : http_(http), diagnostics_(diagnostics) {}

    std::string get(const std::string& url) override {
        try {
            std::string body = http_.get(url);
            diagnostics_.note(diag::http, [&] {
                return "GET " + url + " -> answered, " + decimal(static_cast<std::int64_t>(body.size())) +
                       " bytes";
            });
            return body;
        } catch (const ComError& e) {
            diagnostics_.note(diag::http, [&] { return "GET " + url + " -> error " + hexCode(e.code()); });
            throw;
        }
    }

private:
    CatalogHttp& http_;
    const Diagnostics& diagnostics_;
};

}  // namespace zu
