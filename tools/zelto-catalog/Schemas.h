#pragma once
// The catalogue schemas shipped in docs/, compiled into the tool.
#include <string_view>

namespace zu::tool {

enum class CatalogKind { Setups, Products };

std::string_view schemaText(CatalogKind kind);

}  // namespace zu::tool
