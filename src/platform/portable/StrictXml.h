#pragma once
// The well-formedness check the portable DOM applies before it builds a tree.
#include <string_view>

namespace zu {

// 0 when `text` (UTF-8) is one well-formed, namespace-well-formed XML document without a
// document type declaration and nested no deeper than maxXmlDepth; otherwise a non-zero
// code saying why not.
long checkWellFormed(std::string_view text);

}  // namespace zu
