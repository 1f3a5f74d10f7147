#pragma once
// The read-only registry through advapi32's ANSI calls. The 64-bit build looks in the
// 32-bit view of the registry first, then in the 64-bit view.
#include "common/Registry.h"

namespace zu {

class Win32Registry final : public Registry {
public:
    std::unique_ptr<RegistryKey> open(RegistryRoot root, const std::string& path) override;
};

}  // namespace zu
