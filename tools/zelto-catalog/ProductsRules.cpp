// The rules of the products catalogue that the schema cannot state.
#include <map>

#include "CatalogLint.h"
#include "CatalogSource.h"

namespace zu::tool {

// Reports a wrong root, extra <products> sections, products with a missing or repeated productCode
// or productNameMSI, and duplicate codes. A wrong root stops every other check.
Problems checkProductsRules(const CatalogSource& source) {
    Problems problems;
    const auto at = [&](const pugi::xml_node& n, bool warning, std::string m) {
        problems.push_back({source.lineOf(n), warning, std::move(m)});
    };
    const pugi::xml_node root = source.document().document_element();
    if (std::string(root.name()) != "catalog") {
        at(root, false, std::string("the root element is <") + root.name() + ">, the control reads only <catalog>");
        return problems;
    }
    const pugi::xml_node products = root.child("products");
    // Each sibling after the first <products> is flagged; only the first one's products are
    // examined below.
    for (pugi::xml_node n = products.next_sibling("products"); n; n = n.next_sibling("products"))
        at(n, false, "a second <products> is never reduced: the control reads only the first");

    std::map<std::string, int> lineOfCode;
    for (const pugi::xml_node& product : products.children("product")) {
        const pugi::xml_node code = product.child("productCode");
        if (!code) {
            at(product, true, "a product without productCode is never examined and always offered");
            continue;
        }
        if (code.next_sibling("productCode"))
            at(code.next_sibling("productCode"), false, "a second productCode examines the product twice");
        if (product.child("productNameMSI").next_sibling("productNameMSI"))
            at(product.child("productNameMSI").next_sibling("productNameMSI"), false,
               "a second productNameMSI is never read");
        // The code is the first child's value, so an element with no text gives an empty string.
        const std::string value = code.first_child().value();
        const auto [it, added] = lineOfCode.emplace(value, source.lineOf(code));
        // The first occurrence keeps its line, so each repeat names that line; repeated empty
        // codes are not reported.
        if (!added && !value.empty())
            at(code, true, "product code " + value + " is already listed on line " + std::to_string(it->second));
    }
    return problems;
}

}  // namespace zu::tool
