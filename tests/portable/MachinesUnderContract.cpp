#include "support/MachinesUnderContract.h"

#include "platform/portable/PosixFileSystem.h"
#include "support/TempFolderUnderContract.h"

namespace zu::test {

// No registry on this side.
std::vector<MakeRegistry> sideRegistriesUnderContract() { return {}; }

// POSIX names: case counts, and a listing holds no "." or "..".
std::vector<MakeFileSystem> sideFileSystemsUnderContract() {
    return {[]() -> std::unique_ptr<FileSystemUnderContract> {
        return std::make_unique<TempFolderUnderContract<PosixFileSystem>>("posix", false);
    }};
}

}  // namespace zu::test
