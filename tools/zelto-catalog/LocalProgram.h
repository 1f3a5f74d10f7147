#pragma once
// The ports the tool hands the control's evaluation besides the machine's own: every
// catalogue request answers one given text, and the evaluation runs as a local program
// would (no page, the machine's default policy, nothing downloaded or verified).
#include <optional>
#include <string>

#include "catalog/CatalogHttp.h"
#include "common/PageSite.h"
#include "common/PolicyStore.h"
#include "common/Shell.h"
#include "common/SignatureVerifier.h"

namespace zu::tool {

class FixedCatalogHttp final : public CatalogHttp {
public:
    explicit FixedCatalogHttp(const std::string& body) : body_(body) {}
    std::string get(const std::string&) override { return body_; }

private:
    const std::string& body_;
};

class FixedShell final : public Shell {
public:
    explicit FixedShell(std::string folder) : folder_(std::move(folder)) {}
    std::string appDataFolder() override { return folder_; }

private:
    std::string folder_;
};

class NoPage final : public PageSite {
public:
    HeldSites heldSites() override { return {}; }
};

class DefaultPolicy final : public PolicyStore {
public:
    TrustSettings read() override { return {}; }
};

class NoSignatures final : public SignatureVerifier {
public:
    PackageSignature verify(const std::string&) override { return {}; }
};

}  // namespace zu::tool
