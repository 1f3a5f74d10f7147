/*
 * Turns the per-product check results into a tab-separated table, a one-line JSON document and the
 * `check` exit code. Both use statusName for the status word; only the JSON form escapes its
 * strings, through jsonString.
 */
#include "cli/ProductsReport.h"

#include <algorithm>

#include "cli/ExitCodes.h"

namespace zu::cli {
namespace {

// A JSON string. Bytes above 0x7F pass as they are: the console writes the text as UTF-8.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only a quote and a backslash need a backslash before them; other printable bytes pass
        // unchanged.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool any(const std::vector<ProductCheck>& products, ProductStatus status) {
    return std::any_of(products.begin(), products.end(), [&](const ProductCheck& p) { return p.status == status; });
}

}  // namespace

const char* statusName(ProductStatus status) {
    switch (status) {
        case ProductStatus::Offered: return "offered";
        case ProductStatus::Current: return "current";
        case ProductStatus::NotInstalled: return "not installed";
        case ProductStatus::Failed: return "failed";
    }
    // Reached only for a value outside the four enumerators, which is reported as a failure.
    return "failed";
}

std::string productsTable(const std::vector<ProductCheck>& products, const char* lineEnd) {
    std::string out;
    for (const ProductCheck& p : products) {
        std::string detail;
        // The offered setups join as "id name" pairs separated by ", ": setups 3 Base and 7 Fix
        // give "3 Base, 7 Fix". With no setups, the reason fills the column.
        for (const OfferedSetup& s : p.setups) detail += (detail.empty() ? "" : ", ") + std::to_string(s.id) + " " + s.name;
        if (detail.empty()) detail = p.reason;
        out += p.name + "\t" + statusName(p.status) + "\t" + p.version + "\t" + detail + lineEnd;
    }
    return out;
}

std::string productsJson(const std::vector<ProductCheck>& products) {
    std::string out = "{\"products\":[";
    for (std::size_t i = 0; i < products.size(); ++i) {
        const ProductCheck& p = products[i];
        if (i > 0) out += ",";
        out += "{\"name\":" + jsonString(p.name) + ",\"status\":" + jsonString(statusName(p.status)) +
               ",\"version\":" + jsonString(p.version) + ",\"setups\":[";
        for (std::size_t j = 0; j < p.setups.size(); ++j) {
            const OfferedSetup& s = p.setups[j];
            if (j > 0) out += ",";
            out += "{\"id\":" + std::to_string(s.id) + ",\"name\":" + jsonString(s.name) +
                   ",\"size\":" + jsonString(s.size) + ",\"title\":" + jsonString(s.title) + "}";
        }
        out += "]";
        // The message and reason members are written only when set, so a current product has
        // neither.
        if (p.messageId != 0) out += ",\"message\":" + std::to_string(p.messageId);
        if (!p.reason.empty()) out += ",\"reason\":" + jsonString(p.reason);
        out += "}";
    }
    return out + "]}";
}

int productsExit(const std::vector<ProductCheck>& products) {
    // A failure outranks any offer: one failed and one offered product give 1, and an empty list
    // gives 10.
    if (any(products, ProductStatus::Failed)) return exitcode::failed;
    return any(products, ProductStatus::Offered) ? exitcode::ok : exitcode::noSetups;
}

}  // namespace zu::cli
