/*
 * By default append refuses with hr::notImpl, and adapters that can append override it.
 */
#include "common/FileSystem.h"

#include "common/ComError.h"

namespace zu {

std::unique_ptr<OutputFile> FileSystem::append(const std::string& path) {
    throw ComError(hr::notImpl, "this file system cannot append to " + path);
}

}  // namespace zu
