#pragma once
// A side's real file system under the contract rows: its files made in a temporary
// folder removed afterwards.
#include <string>
#include <utility>

#include "support/MachinesUnderContract.h"
#include "support/SidePorts.h"

namespace zu::test {

template <class Files>
class TempFolderUnderContract final : public FileSystemUnderContract {
public:
    TempFolderUnderContract(std::string name, bool windowsRules) : name_(std::move(name)), windowsRules_(windowsRules) {}
    std::string name() const override { return name_; }
    bool windowsRules() const override { return windowsRules_; }
    std::string root() const override { return folder_.path(); }
    void file(const std::string& relative, const std::string& content) override { folder_.writeFile(relative, content); }
    void folder(const std::string& relative) override { folder_.makeFolder(relative); }
    FileSystem& files() override { return files_; }

private:
    std::string name_;
    bool windowsRules_;
    TempFolder folder_;
    Files files_;
};

}  // namespace zu::test
