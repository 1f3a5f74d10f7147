#pragma once
// `run --check`: what each configured product would get, for a compliance report, as one
// line per product or as one JSON document.
#include <string>
#include <vector>

#include "cli/SetupsAnswer.h"

namespace zu::cli {

enum class ProductStatus { Offered, Current, NotInstalled, Failed };

struct ProductCheck {
    std::string name;
    ProductStatus status = ProductStatus::Current;
    std::string version;               // the version evaluated ("" when none)
    std::vector<OfferedSetup> setups;  // offered
    int messageId = 0;                 // of an error answer
    std::string reason;                // why it failed or was not checked
};

// "offered", "current", "not installed", "failed".
const char* statusName(ProductStatus status);

// "NAME<TAB>STATUS<TAB>VERSION<TAB>ids and names of the offered setups, or the reason", one
// line per product, each ended by `lineEnd`.
std::string productsTable(const std::vector<ProductCheck>& products, const char* lineEnd);

// {"products":[{"name":…,"status":…,"version":…,"setups":[{"id":…,"name":…,"size":…,
// "title":…}],"message":…,"reason":…}]}: one line.
std::string productsJson(const std::vector<ProductCheck>& products);

// The exit code: 1 when any product failed, else 0 when any is offered a setup, else 10.
int productsExit(const std::vector<ProductCheck>& products);

}  // namespace zu::cli
