#pragma once
// The program prints every answer in one encoding (UTF-8 to files and pipes, the wide
// console API to a console): an XML declaration that names another encoding would make
// the printed text claim what its bytes are not.
#include <string>

namespace zu::cli {

// `xml` with the encoding of its declaration (if it has one and names any other) given as
// UTF-8; every other byte as it was.
std::string declaredAsUtf8(std::string xml);

}  // namespace zu::cli
