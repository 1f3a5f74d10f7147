// Which keys may name files to upload, and which paths those files may have.
#include <gtest/gtest.h>

#include <string>

#include "inspect/UploadPolicy.h"

namespace zu {
namespace {

TEST(UploadPolicy, KeysBelowTheFamilyKeyOnly) {
    const struct {
        const char* key;
        bool allowed;
    } cases[] = {
        {"Software\\Velmora\\Dic\\3.0\\Upload", true},
        {"SOFTWARE\\VELMORA\\Dic", true},
        {"software\\velmora\\x", true},
        {"Software\\Velmora\\Dic\\..x", true},
        {"Software\\Velmora", false},
        {"Software\\Velmora\\", false},
        {"Software\\VelmoraX\\Dic", false},
        {"Software\\Velmor\\Dic", false},
        {"\\Software\\Velmora\\Dic", false},
        {"Software\\\\Velmora\\Dic", false},
        {"Software\\Velmora\\\\Dic", false},
        {"Software\\Velmora\\Dic\\", true},  // the same key as without the back-slash
        {"Software\\Velmora\\Dic\\\\", true},
        {"Software\\Velmora\\..\\Microsoft", false},
        {"Software\\Velmora\\Dic\\..\\..\\Microsoft", false},
        {"Software\\Velmora\\.\\Dic", false},
        {"Software\\Wow6432Node\\Velmora\\Dic", false},
        {"System\\CurrentControlSet\\Services", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isProductUploadKey(c.key), c.allowed) << c.key;
}

TEST(UploadPolicy, PathsOfThisMachineAsWrittenNeverSharesOrDevices) {
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {
        {"C:\\Dados\\notas.txt", true},
        {"d:/dados/notas.txt", true},
        {"C:\\", true},
        {"\\Dados\\notas.txt", true},
        {"/tmp/notas.txt", true},
        {"\\\\server\\share\\notas.txt", false},
        {"//server/share/notas.txt", false},
        {"\\/server\\share", false},
        {"\\\\.\\PhysicalDrive0", false},
        {"\\\\?\\C:\\notas.txt", false},
        {"\\\\?\\UNC\\server\\share", false},
        {"\\??\\C:\\notas.txt", false},
        {"/?" "?/C:/notas.txt", false},  // split: "??/" would read as a trigraph
        {"C:notas.txt", true},  // relative texts are searched as written
        {"notas.txt", true},
        {"Dados\\notas.txt", true},
        {"sub\\notas.txt", true},
        {"..\\notas.txt", true},
        {"1:\\x", true},
        {"\\", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isLocalFilePath(c.path), c.allowed) << c.path;
}

}  // namespace
}  // namespace zu
