// The file-system port's rows, run on the side's real file system (Win32 under Wine,
// POSIX natively) and on the in-memory one: each arranges files and folders in a scratch
// folder and searches or opens them through the port. Rows about Windows' names (case,
// "." and "..") run where the file system follows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/ComError.h"
#include "support/MachinesUnderContract.h"

namespace zu::test {
namespace {

// The names found for `pattern` (below the scratch folder), sorted: the order of a
// listing is the file system's own.
std::string found(FileSystemUnderContract& f, const std::string& pattern) {
    // Each entry is rendered as its name plus "/" for a folder or ":size" for a file. The entries
    // are joined with spaces inside brackets, e.g. "[a.txt:5 ab.txt:2]", and no match gives "[]".
    std::vector<std::string> names;
    for (const FileEntry& e : f.files().find(f.root() + "\\" + pattern))
        names.push_back(e.name + (e.isFolder ? "/" : ":" + std::to_string(e.size)));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return "[" + out + "]";
}

// The Win32 code of the failure of `open`, or "opened".
std::string failure(const std::function<void()>& open) {
    // Only the low 16 bits of a ComError's code are kept, so "code 2" can be compared on every
    // file system. Any other exception passes through.
    try {
        open();
        return "opened";
    } catch (const ComError& e) {
        return "code " + std::to_string(e.code() & 0xFFFF);
    }
}

// Each row is one check. arrange builds the scratch folder, and read returns a string that must
// equal expected. Rows with windowsNames set run only where the file system follows Windows'
// rules.
struct Row {
    const char* what;
    bool windowsNames;  // only where names follow Windows' rules
    std::function<void(FileSystemUnderContract&)> arrange;
    std::function<std::string(FileSystemUnderContract&)> read;
    std::string expected;
};

// The sizes 5, 2, 1, 0 and 3 differ, so a listing shows which file matched. b.log is empty for the
// mapping row, and sub gives the rows a folder with one file in it.
void someFiles(FileSystemUnderContract& f) {
    f.file("a.txt", "hello");
    f.file("ab.txt", "12");
    f.file("abc.txt", "1");
    f.file("b.log", "");
    f.file("sub\\x.dat", "xyz");
}

// The table is built once, on the first call, and returned by reference.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"a path without wildcards finds the file itself", false, someFiles,
         [](auto& f) { return found(f, "a.txt"); }, "[a.txt:5]"},
        {"\"*\" in the last component", false, someFiles, [](auto& f) { return found(f, "*.txt"); },
         "[a.txt:5 ab.txt:2 abc.txt:1]"},
        {"\"?\" stands for one character", false, someFiles, [](auto& f) { return found(f, "a?c.txt"); },
         "[abc.txt:1]"},
        {"\"*\" within a name", false, someFiles, [](auto& f) { return found(f, "a*t"); },
         "[a.txt:5 ab.txt:2 abc.txt:1]"},
        {"a folder found by its path", false, someFiles, [](auto& f) { return found(f, "sub"); }, "[sub/]"},
        {"a file inside a folder", false, someFiles, [](auto& f) { return found(f, "sub\\*.dat"); },
         "[x.dat:3]"},
        {"a missing parent finds nothing", false, someFiles,
         [](auto& f) { return found(f, "nope\\*.txt") + found(f, "nope\\a.txt") + found(f, "a.txt\\*"); }, "[][][]"},
        {"nothing matching", false, someFiles, [](auto& f) { return found(f, "*.none"); }, "[]"},
        {"names are found whatever their case", true, someFiles,
         [](auto& f) { return found(f, "A.TXT") + found(f, "SUB\\X.*"); }, "[a.txt:5][x.dat:3]"},
        {"a folder's listing holds \".\" and \"..\"", true, someFiles, [](auto& f) { return found(f, "sub\\*"); },
         "[../ ./ x.dat:3]"},
        {"an empty folder's listing", true, [](auto& f) { f.folder("empty"); },
         [](auto& f) { return found(f, "empty\\*"); }, "[../ ./]"},
        {"a missing file cannot be mapped or read", false, someFiles,
         [](auto& f) {
             // Mapping and reading a missing file must fail with the same code.
             return failure([&] { f.files().mapReadOnly(f.root() + "\\none.txt"); }) + ", " +
                    failure([&] { f.files().openRead(f.root() + "\\none.txt"); });
         },
         "code 2, code 2"},
        {"an empty file cannot be mapped", false, someFiles,
         [](auto& f) { return failure([&] { f.files().mapReadOnly(f.root() + "\\b.log"); }); }, "code 1006"},
        {"a file is read whole", false, someFiles,
         [](auto& f) {
             // The 8-byte buffer is larger than the 3-byte file, so one read returns it all. n
             // bounds the string, and the zeroed buffer guards the unused tail.
             const auto input = f.files().openRead(f.root() + "\\sub\\x.dat");
             char buffer[8] = {};
             const std::size_t n = input->read(buffer, sizeof buffer);
             return std::to_string(input->size()) + " " + std::string(buffer, n);
         },
         "3 xyz"},
        {"a file written, renamed and removed", false, someFiles,
         [](auto& f) {
             // The file is written under a .part name, closed, then renamed. The listing must show
             // only new.bin with its 5 bytes. The second remove must return false, so " removed
             // again" is absent.
             const std::string part = f.root() + "\\sub\\new.part", done = f.root() + "\\sub\\new.bin";
             auto out = f.files().create(part);
             out->write("12345", 5);
             out->close();
             f.files().rename(part, done);
             const std::string listed = found(f, "sub\\new.*");
             const bool removed = f.files().remove(done);
             return listed + (removed ? " removed " : " kept ") + found(f, "sub\\new.*") +
                    (f.files().remove(done) ? " removed again" : "");
         },
         "[new.bin:5] removed []"},
        {"a file cannot be made in a missing folder", false, someFiles,
         [](auto& f) { return failure([&] { f.files().create(f.root() + "\\nope\\a.txt"); }) != "opened"
                                  ? std::string("refused") : std::string("made"); },
         "refused"},
    };
    return table;
}

TEST(FileSystemContract, EveryFileSystemAnswersEveryRowAlike) {
    // The predicate keeps a row when it does not need Windows' names or when this file system
    // follows them.
    runContractRows(fileSystemsUnderContract(), rows(), [](const Row& row, const FileSystemUnderContract& f) {
        return !row.windowsNames || f.windowsRules();
    });
}

}  // namespace
}  // namespace zu::test
