// The registry location of a folder, and the files a registry key names for upload.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/memory/MemoryRegistry.h"
#include "common/PathTokens.h"
#include "inspect/RegistryLocation.h"
#include "inspect/RegistryProbes.h"
#include "support/SidePorts.h"
#include "common/WorkLists.h"

namespace zu {
namespace {

// Aliases for the two roots these tests fill; inside a location text a root is written as a
// $HKEY_LOCAL_MACHINE or $HKEY_CURRENT_USER token instead.
constexpr auto HKLM = RegistryRoot::LocalMachine;
constexpr auto HKCU = RegistryRoot::CurrentUser;

// Each test gets an empty in-memory registry; the first token text is what $PRODUCT_REGPATH stands
// for, as the Folder read below shows by finding the value stored under that literal key.
struct RegistryLocationTest : ::testing::Test {
    MemoryRegistry registry;
    PathTokens tokens{"Software\\Velmora\\Dic\\3.0", "C:\\Users\\ana\\AppData"};
    std::unique_ptr<Locale> locale = test::makeSideLocale();

    // Every failure below is expected to read as an empty string, so a caller cannot tell a
    // missing key from a wrong value name.
    std::string read(const std::string& location) {
        return readRegistryLocation(registry, tokens, *locale, location);
    }
};

TEST_F(RegistryLocationTest, ReadsTheNamedStringValue) {
    registry.addString(HKLM, "Software\\Velmora\\Dic\\3.0", "Other", "X");
    // The data ends in two back-slashes and the read below expects both gone, so all trailing
    // separators are stripped, not only the last.
    registry.addString(HKLM, "Software\\Velmora\\Dic\\3.0", "Folder", "C:\\Dic\\\\");
    registry.addString(HKCU, "Software\\Dic\\Options", "Path", "D:\\Data");
    // A value stored under the empty name is the key's default value, reached by a location that
    // ends in a back-slash.
    registry.addString(HKLM, "Software\\Root", "", "E:\\Default");

    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\$PRODUCT_REGPATH\\Folder"), "C:\\Dic");  // trailing "\" removed
    EXPECT_EQ(read("$HKEY_CURRENT_USER\\Software\\Dic\\Options\\Path"), "D:\\Data");
    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\Root\\"), "E:\\Default");     // the default value
    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\$PRODUCT_REGPATH\\folder"), "");         // value names match exactly
    EXPECT_EQ(read("$hkey_local_machine\\$PRODUCT_REGPATH\\Folder"), "");         // no root token
    // Without any root token the read fails; unlike collectUploadFiles, reading does not fall back
    // to HKEY_LOCAL_MACHINE.
    EXPECT_EQ(read("Software\\Velmora\\Dic\\3.0\\Folder"), "");
    EXPECT_EQ(read("$HKEY_CURRENT_USER\\$PRODUCT_REGPATH\\Folder"), "");          // other root
    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\Missing\\Folder"), "");
}

TEST_F(RegistryLocationTest, AnyOtherValueTypeMetFirstEndsTheSearch) {
    const std::string key = "Software\\Dic";
    // The test relies on values enumerating in the order they are added: this non-string value
    // comes before Folder, so the search stops before reaching it.
    registry.addValue(HKLM, key, RegistryValue{"Count", 4, std::string(4, '\0')});  // REG_DWORD
    registry.addString(HKLM, key, "Folder", "C:\\Dic");
    registry.addString(HKLM, "Software\\Expand", "Folder", "C:\\A");
    // Folder precedes this expandable string and is still found, while Later follows it and is
    // not; the expandable value itself is not returned even when named.
    registry.addValue(HKLM, "Software\\Expand", RegistryValue{"Path", 2, "%APPDATA%"});  // REG_EXPAND_SZ
    registry.addString(HKLM, "Software\\Expand", "Later", "C:\\B");

    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\Dic\\Folder"), "");
    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\Expand\\Folder"), "C:\\A");
    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\Expand\\Path"), "");
    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\Expand\\Later"), "");
}

TEST_F(RegistryLocationTest, BufferLimitsEndTheSearch) {
    // 255 name characters and 255 data bytes (plus the zero) fit; one more does not.
    const std::string fitsName(255, 'n'), longName(256, 'n');
    registry.addString(HKLM, "Software\\A", fitsName, std::string(255, 'd'));
    registry.addString(HKLM, "Software\\B", "Folder", std::string(256, 'd'));
    // Key C's over-long name is added before Folder, so the search ends there and Folder is never
    // reached.
    registry.addString(HKLM, "Software\\C", longName, "X");
    registry.addString(HKLM, "Software\\C", "Folder", "C:\\C");
    // With infoFails set on key D the read is expected to fail although Folder is present in it.
    registry.key(HKLM, "Software\\D").infoFails = true;
    registry.addString(HKLM, "Software\\D", "Folder", "C:\\D");

    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\A\\" + fitsName), std::string(255, 'd'));
    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\B\\Folder"), "");
    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\C\\Folder"), "");
    EXPECT_EQ(read("$HKEY_LOCAL_MACHINE\\Software\\D\\Folder"), "");
}

// Files are written to a real temporary folder through the side file system, and list keeps every
// item across the collect calls of one test.
struct CollectUploadFilesTest : ::testing::Test {
    MemoryRegistry registry;
    std::unique_ptr<FileSystem> files = test::makeSideFileSystem();
    std::unique_ptr<Locale> locale = test::makeSideLocale();
    test::TempFolder temp;
    UploadItemList list;

    void collect(const std::string& key, const std::string& folder, const std::string& url = "http://up/") {
        collectUploadFiles(registry, *files, *locale, list, key, folder, url);
    }
};

TEST_F(CollectUploadFilesTest, EveryStringValueNamesAFile) {
    // sizeKb is bytes / 1024 + 1 in integer division: 1024 bytes give 1 + 1 = 2, 1 byte gives 0 +
    // 1 = 1, and 2049 bytes give 2 + 1 = 3.
    temp.writeFile("Data\\Notas.TXT", std::string(1024, 'x'));
    temp.writeFile("Data\\Um.txt", "1");
    temp.writeFile("Data\\Vazio.txt", "");
    const std::string other = temp.writeFile("Other\\Full.dat", std::string(2049, 'y'));
    const std::string data = temp.path() + "\\Data";
    const std::string key = "Software\\Velmora\\Dic\\Upload";
    registry.addString(HKCU, key, "a", "Notas.TXT");
    registry.addValue(HKCU, key, RegistryValue{"n", 4, std::string(4, '\0')});  // skipped, not an end
    registry.addString(HKCU, key, "b", "Um.txt");
    registry.addString(HKCU, key, "c", "Vazio.txt");     // empty file: no item
    registry.addString(HKCU, key, "d", "Missing.txt");
    registry.addString(HKCU, key, "e", other);           // holds "\": used as it is

    // The folder ends in two forward slashes, yet the expected paths join it with a single
    // back-slash, so those trailing slashes are dropped before a bare file name is appended.
    collect("$HKEY_CURRENT_USER\\" + key, data + "//", "http://srv/up.asp");

    // Items come in value order, a, b and e; c adds nothing because its file is empty, and d
    // because no file is found.
    ASSERT_EQ(list.size(), 3u);
    // Paths are stored lower-cased through the locale, which is what lets two spellings of one
    // file count as duplicates in the next test.
    EXPECT_EQ(list.at(0).localPath, locale->toLower(data + "\\Notas.TXT"));
    EXPECT_EQ(list.at(0).sizeKb, 2);
    EXPECT_EQ(list.at(0).targetUrl, "http://srv/up.asp");
    EXPECT_EQ(list.at(1).localPath, locale->toLower(data + "\\Um.txt"));
    EXPECT_EQ(list.at(1).sizeKb, 1);
    // A text that holds a back-slash is taken as the whole path and is not joined to the folder.
    EXPECT_EQ(list.at(2).localPath, locale->toLower(other));
    EXPECT_EQ(list.at(2).sizeKb, 3);
}

TEST_F(CollectUploadFilesTest, RootDefaultsToLocalMachineAndDuplicatesAreRefused) {
    temp.writeFile("A.txt", "abc");
    registry.addString(HKLM, "Software\\Velmora\\Up", "x", "A.txt");
    registry.addString(HKLM, "Software\\Velmora\\Up", "y", "a.TXT");  // the same file once lower-cased... if it exists
    collect("Software\\Velmora\\Up", temp.path());
    // Collecting the same key again opens it a second time but adds nothing, since its path is
    // already listed; the first item keeps its original target URL.
    collect("$HKEY_LOCAL_MACHINE\\Software\\Velmora\\Up", temp.path(), "http://second/");
    ASSERT_GE(list.size(), 1u);
    EXPECT_EQ(list.at(0).localPath, locale->toLower(temp.path() + "\\A.txt"));
    EXPECT_EQ(list.at(0).targetUrl, "http://up/");
    // A case-insensitive file system finds "a.TXT" too; it lower-cases to the same path.
    EXPECT_EQ(list.size(), 1u);
    // The two recorded opens show that the key without a root token was read under
    // HKEY_LOCAL_MACHINE.
    EXPECT_EQ(registry.opened, (std::vector<std::string>{"HKLM\\Software\\Velmora\\Up", "HKLM\\Software\\Velmora\\Up"}));
}

TEST_F(CollectUploadFilesTest, UnreadableKeysAddNothing) {
    temp.writeFile("A.txt", "abc");
    // A key whose information query fails adds nothing, even though its value names an existing
    // file.
    registry.key(HKLM, "Software\\Velmora\\NoInfo").infoFails = true;
    registry.addString(HKLM, "Software\\Velmora\\NoInfo", "x", "A.txt");
    registry.addString(HKLM, "Software\\Velmora\\Dic", "x", "A.txt");
    collect("$HKEY_LOCAL_MACHINE\\Software\\Velmora\\NoInfo", temp.path());
    collect("$HKEY_LOCAL_MACHINE\\Software\\Velmora\\Absent", temp.path());
    collect("$HKEY_CURRENT_USER\\Software\\Velmora\\Dic", temp.path());
    EXPECT_EQ(list.size(), 0u);
    // A trailing "\" of the folder is kept, so the path has a doubled separator.
    collect("$HKEY_LOCAL_MACHINE\\Software\\Velmora\\Dic", temp.path() + "\\");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(0).localPath, locale->toLower(temp.path() + "\\\\A.txt"));
}

TEST_F(CollectUploadFilesTest, PathsLongerThanTheSearchAcceptsAreNeverFound) {
    const std::string folder = std::string(200, 'd');
    const std::string file(100, 'f');
    std::string path;
    try {
        path = temp.writeFile(folder + "\\" + file, "abc");
    } catch (...) {
    }
    // Some file systems refuse a path this long or cannot find it back; the test is then skipped
    // instead of failing.
    if (path.empty() || files->find(path).empty()) GTEST_SKIP() << "the file system refuses long names";
    // The joined path is over 259 characters, so collectUploadFiles is expected to find nothing
    // even though the file exists.
    ASSERT_GT(path.size(), 259u);
    registry.addString(HKLM, "Software\\Velmora\\Long", "x", file);
    collect("Software\\Velmora\\Long", temp.path() + "\\" + folder);
    EXPECT_EQ(list.size(), 0u);
}

// The server names keys of its own family only, and files on local drives only.
TEST_F(CollectUploadFilesTest, OnlyFamilyKeysAndLocalFiles) {
    temp.writeFile("A.txt", "abc");
    const std::string file = temp.path() + "\\A.txt";
    // Refused keys include a name that only starts like the family, the family key with no subkey,
    // one that climbs out with .., and family names under another parent.
    for (const char* key : {"Software\\Other", "Software\\VelmoraX\\Up", "Software\\Velmora", "Software\\Velmora\\..\\Other",
                            "Software\\Wow6432Node\\Velmora\\Up", "System\\CurrentControlSet"}) {
        registry.addString(HKLM, key, "x", file);
        registry.addString(HKCU, key, "x", file);
        collect(std::string("$HKEY_LOCAL_MACHINE\\") + key, temp.path());
        collect(std::string("$HKEY_CURRENT_USER\\") + key, temp.path());
    }
    EXPECT_EQ(list.size(), 0u);
    // No key was opened at all, so refused keys are turned away before the registry is touched.
    EXPECT_TRUE(registry.opened.empty());

    // This key's case differs from the other tests and is still accepted, so the family match
    // ignores case.
    registry.addString(HKCU, "SOFTWARE\\velmora\\Dic", "a", "\\\\server\\share\\A.txt");
    registry.addString(HKCU, "SOFTWARE\\velmora\\Dic", "b", "\\\\?\\" + file);
    registry.addString(HKCU, "SOFTWARE\\velmora\\Dic", "c", file);
    collect("$HKEY_CURRENT_USER\\SOFTWARE\\velmora\\Dic", "relative");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(0).localPath, locale->toLower(file));
}

// A file text that holds a folder is searched as written, relative ones included; a key
// written with a trailing back-slash is the key without it.
TEST_F(CollectUploadFilesTest, RelativeTextsAreSearchedAsWrittenAndATrailingSeparatorNamesTheSameKey) {
    temp.writeFile("sub\\notas.txt", "abc");
    // The text holds a back-slash, so it is searched as written, here relative to the current
    // directory and not to the folder passed in.
    registry.addString(HKCU, "Software\\Velmora\\Dic", "a", "sub\\notas.txt");
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory is changed only around the call and restored before any ASSERT, which
    // would otherwise return early and leave it changed for later tests.
    std::filesystem::current_path(temp.path());
    collect("$HKEY_CURRENT_USER\\Software\\Velmora\\Dic\\", "unused");
    std::filesystem::current_path(before);
    ASSERT_EQ(list.size(), 1u);
    // The text is kept exactly as written, not made absolute; its 3 bytes give 0 + 1 = 1 kilobyte.
    EXPECT_EQ(list.at(0).localPath, "sub\\notas.txt");
    EXPECT_EQ(list.at(0).sizeKb, 1);
    // The trailing back-slash of the key text is dropped before the key is opened.
    EXPECT_EQ(registry.opened, (std::vector<std::string>{"HKCU\\Software\\Velmora\\Dic"}));
}

}  // namespace
}  // namespace zu
