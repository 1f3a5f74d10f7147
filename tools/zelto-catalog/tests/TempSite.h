#pragma once
// A folder of files for the site and package tests, removed when the test ends, and
// cabinets made by gcab (the tool the build packs the control's codebase with).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zu::tool::testing {

namespace fs = std::filesystem;

class TempSite {
public:
    explicit TempSite(const std::string& tag)
        : root_(fs::temp_directory_path() / ("zelto-" + tag + "-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~TempSite() { fs::remove_all(root_); }
    TempSite(const TempSite&) = delete;
    TempSite& operator=(const TempSite&) = delete;

    const fs::path& root() const { return root_; }

    fs::path write(const fs::path& inSite, const std::string& bytes) const {
        const fs::path path = root_ / inSite;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    // A cabinet at `inSite` holding `files` (name, bytes), MSZIP-compressed or stored.
    void cabinet(const fs::path& inSite, const std::vector<std::pair<std::string, std::string>>& files,
                 bool compressed = true) const {
        const fs::path staging = root_ / ".cab-staging";
        fs::create_directories(staging);
        std::string names;
        for (const auto& [name, bytes] : files) {
            std::ofstream(staging / name, std::ios::binary) << bytes;
            names += " '" + name + "'";
        }
        const fs::path target = root_ / inSite;
        fs::create_directories(target.parent_path());
        const std::string command = "cd '" + staging.string() + "' && gcab -c -n" + (compressed ? " -z" : "") +
                                    " '" + target.string() + "'" + names + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs::remove_all(staging);
    }

    // A Windows Installer package at `inSite` (made by wixl) whose ProductVersion is `version`.
    void package(const fs::path& inSite, const std::string& version) const {
        const fs::path staging = root_ / ".msi-staging";
        fs::create_directories(staging);
        std::ofstream(staging / "a.txt") << "a";
        std::ofstream(staging / "p.wxs")
            << "<?xml version=\"1.0\"?><Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">"
               "<Product Id=\"{6F1C2A10-1111-4A4B-9C3D-0000000000F1}\" Name=\"P\" Language=\"1033\" Version=\""
            << version
            << "\" Manufacturer=\"Velmora\" UpgradeCode=\"{6F1C2A10-1111-4A4B-9C3D-0000000000F2}\">"
               "<Package InstallerVersion=\"200\" Compressed=\"yes\"/><Media Id=\"1\" Cabinet=\"p.cab\" EmbedCab=\"yes\"/>"
               "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"D\" Name=\"P\"><Component Id=\"C\" "
               "Guid=\"{6F1C2A10-1111-4A4B-9C3D-0000000000F3}\"><File Id=\"F\" Name=\"a.txt\" Source=\"a.txt\" "
               "KeyPath=\"yes\"/></Component></Directory></Directory><Feature Id=\"M\" Level=\"1\"><ComponentRef "
               "Id=\"C\"/></Feature></Product></Wix>";
        const fs::path target = root_ / inSite;
        fs::create_directories(target.parent_path());
        const std::string command =
            "cd '" + staging.string() + "' && wixl -o '" + target.string() + "' p.wxs >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs::remove_all(staging);
    }

private:
    fs::path root_;
};

// Noise repeated every 20000 bytes: deflate codes the repeats as matches 20000 bytes back,
// so a block after the first (MSZIP blocks hold 32 KiB) reads from the one before it.
inline std::string repeatedNoise(std::size_t length) {
    std::string noise(20000, '\0');
    unsigned seed = 7;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>((seed >> 16) & 0xFF);
    }
    std::string out;
    while (out.size() < length) out += noise;
    out.resize(length);
    return out;
}

}  // namespace zu::tool::testing
