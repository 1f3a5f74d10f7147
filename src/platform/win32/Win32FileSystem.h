#pragma once
// File-system adapter over kernel32 (ANSI calls: paths are in the ANSI code page).
#include "common/FileSystem.h"

namespace zu {

// A FILETIME (100 ns since 1601, UTC) as whole seconds since 1970, fractions dropped
// (towards the past before 1970).
std::int64_t fileTimeToUnixSeconds(std::uint32_t high, std::uint32_t low);

class Win32FileSystem final : public FileSystem {
public:
    std::vector<FileEntry> find(const std::string& pattern) override;
    std::optional<FileEntry> findFirst(const std::string& path) override;
    std::unique_ptr<MappedFile> mapReadOnly(const std::string& path) override;
    std::unique_ptr<InputFile> openRead(const std::string& path) override;
    std::unique_ptr<OutputFile> create(const std::string& path) override;
    std::unique_ptr<OutputFile> append(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
};

}  // namespace zu
