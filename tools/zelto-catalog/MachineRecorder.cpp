/*
 * Implements the recording ports. Each call goes to the machine first, and its answer is copied
 * into a MachineRecord that the three ports share by reference, so one description grows as the
 * evaluation runs. Keys, found entries and products are kept once each: keys and files are matched
 * by their case-folded path, products by their code. Key order is managed here. An opened key is
 * appended, while the subkeys of an enumerated key are inserted just after that parent's children
 * already recorded, so the description lists them in the machine's enumeration order.
 */
#include "MachineRecorder.h"

#include <algorithm>
#include <cctype>

namespace zu::tool {

namespace {
// The largest names and data the registry holds: 255-character key names, 16383-character
// value names; data is read in one piece up to 1 MiB.
constexpr std::uint32_t kKeyNameChars = 256;
constexpr std::uint32_t kValueNameChars = 16384;
constexpr std::uint32_t kValueDataBytes = 1u << 20;
constexpr int kUnknownState = -1;                 // INSTALLSTATE_UNKNOWN
constexpr std::uint32_t kNotImplemented = 120;    // ERROR_CALL_NOT_IMPLEMENTED

// Folds only byte by byte through std::tolower, so key and file paths match case-insensitively as
// single bytes.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Keeps the trailing backslash: "C:\App\*.dll" gives "C:\App\", so appending a found name yields
// its full path; a pattern without a backslash gives an empty folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Passes every call to the machine's key; the first enumeration of subkeys notes them all.
class RecordingKey final : public RegistryKey {
public:
    RecordingKey(std::unique_ptr<RegistryKey> key, MachineRecord& record, RegistryRoot root, std::string path)
        : key_(std::move(key)), record_(record), root_(root), path_(std::move(path)) {}
    std::optional<std::uint32_t> subkeyCount() override { return key_->subkeyCount(); }
    std::optional<std::string> subkeyName(std::uint32_t index, std::uint32_t nameChars) override {
        // Enumerates through the wrapped key, not this wrapper, so noting the subkeys does not
        // come back here; the flag only spares repeated calls, since the record also skips a path
        // it has already enumerated.
        if (!subkeysNoted_) record_.noteSubkeys(root_, path_, *key_);
        subkeysNoted_ = true;
        return key_->subkeyName(index, nameChars);
    }
    std::optional<RegistryValue> value(std::uint32_t index, std::uint32_t nameChars, std::uint32_t dataBytes) override {
        // Not recorded here: open() has already noted every value of the key.
        return key_->value(index, nameChars, dataBytes);
    }

private:
    std::unique_ptr<RegistryKey> key_;
    MachineRecord& record_;
    RegistryRoot root_;
    std::string path_;
    bool subkeysNoted_ = false;
};
}  // namespace

// ---- the record

std::size_t MachineRecord::firstKeyBelow(RegistryRoot root, const std::string& path) const {
    // The trailing backslash keeps a sibling such as "A\BC" from counting as below "A\B"; the
    // result is keys.size() when nothing lies below.
    const std::string prefix = lower(path) + "\\";
    const auto below = std::find_if(m_.keys.begin(), m_.keys.end(), [&](const DescribedKey& k) {
        return k.root == root && lower(k.path).rfind(prefix, 0) == 0;
    });
    return static_cast<std::size_t>(below - m_.keys.begin());
}

std::size_t MachineRecord::keyIndex(RegistryRoot root, const std::string& path, std::size_t insertAt) {
    const std::string wanted = lower(path);
    const auto known = std::find_if(m_.keys.begin(), m_.keys.end(),
                                    [&](const DescribedKey& k) { return k.root == root && lower(k.path) == wanted; });
    // A known key keeps its place, even when insertAt asks for another, so repeated calls never
    // reorder or duplicate it.
    if (known != m_.keys.end()) return static_cast<std::size_t>(known - m_.keys.begin());
    // Clamped so a position past the end appends; later indices shift by one after an insertion.
    insertAt = std::min(insertAt, m_.keys.size());
    m_.keys.insert(m_.keys.begin() + static_cast<std::ptrdiff_t>(insertAt), DescribedKey{root, path, {}});
    return insertAt;
}

void MachineRecord::noteKey(RegistryRoot root, const std::string& path, RegistryKey& key) {
    // A path already read, in any letter case, is not read again; the first reading stands.
    if (!valuesRead_.insert({root, lower(path)}).second) return;
    std::vector<RegistryValue> values;
    // Reads index after index until the key reports no value at that index; that ends the list.
    for (std::uint32_t i = 0;; ++i) {
        auto value = key.value(i, kValueNameChars, kValueDataBytes);
        if (!value) break;
        values.push_back(std::move(*value));
    }
    // Appends a key not yet recorded; a key already placed by a subkey enumeration gets its values
    // in place.
    m_.keys[keyIndex(root, path, m_.keys.size())].values = std::move(values);
}

void MachineRecord::noteSubkeys(RegistryRoot root, const std::string& path, RegistryKey& key) {
    if (!subkeysRead_.insert({root, lower(path)}).second) return;
    // A description lists a key's subkeys in the order it introduces them: the enumerated
    // ones go before any key already noted below this one.
    std::size_t at = firstKeyBelow(root, path);
    for (std::uint32_t i = 0;; ++i) {
        const auto name = key.subkeyName(i, kKeyNameChars);
        if (!name) break;
        // Subkeys enter with no values; their values are read only if the evaluation opens them.
        at = keyIndex(root, path + "\\" + *name, at) + 1;
    }
}

void MachineRecord::noteEntry(const std::string& pattern, const FileEntry& entry) {
    const std::string path = folderOf(pattern) + entry.name;
    // The same entry found by two searches is recorded once.
    if (!files_.insert(lower(path)).second) return;
    DescribedFile file;
    file.path = path;
    file.isFolder = entry.isFolder;
    // A folder carries neither a length nor a last write; a file carries its size and its UTC last
    // write.
    file.bytes = entry.isFolder ? 0 : entry.size;
    if (!entry.isFolder) file.utc = entry.lastWriteUtc;
    m_.files.push_back(std::move(file));
}

DescribedProduct& MachineRecord::product(const std::string& code, int state) {
    const auto [it, added] = m_.products.try_emplace(code);
    // An existing product keeps the state it was first recorded with; only a newly added one takes
    // `state`.
    if (added) it->second.state = state;
    return it->second;
}

// ---- registry

std::unique_ptr<RegistryKey> RecordingRegistry::open(RegistryRoot root, const std::string& path) {
    auto key = machine_.open(root, path);
    // A key the machine cannot open leaves no trace, so the description cannot open it either.
    if (!key) return nullptr;
    record_.noteKey(root, path, *key);
    return std::make_unique<RecordingKey>(std::move(key), record_, root, path);
}

// ---- files

std::vector<FileEntry> RecordingFileSystem::find(const std::string& pattern) {
    std::vector<FileEntry> found = machine_.find(pattern);
    for (const FileEntry& entry : found) record_.noteEntry(pattern, entry);
    return found;
}

std::optional<FileEntry> RecordingFileSystem::findFirst(const std::string& path) {
    std::optional<FileEntry> found = machine_.findFirst(path);
    if (found) record_.noteEntry(path, *found);
    return found;
}

// ---- installer

DescribedProduct& RecordingInstaller::product(const std::string& code) {
    // A product already described keeps its recorded state without asking the machine again.
    if (const auto known = record_.description().products.find(code); known != record_.description().products.end())
        return record_.product(code, known->second.state);
    return record_.product(code, machine_.queryProductState(code));
}

int RecordingInstaller::queryProductState(const std::string& productCode) {
    const int state = machine_.queryProductState(productCode);
    // A product the installer does not know stays out of the description, which answers
    // "unknown" for it.
    if (state != kUnknownState) record_.product(productCode, state).state = state;
    return state;
}

std::uint32_t RecordingInstaller::openProduct(const std::string& productCode, InstallerHandle& handle) {
    const std::uint32_t result = machine_.openProduct(productCode, handle);
    // A product that cannot be opened gets no name, which a description reads as not openable.
    if (result != 0) return result;
    // The name is read here in full, whatever buffer the caller offers later.
    std::string name;
    std::uint32_t length = 0;
    // Asks with length 0 first; on errorMoreData the reported length is grown by one before the
    // second read.
    std::uint32_t read = machine_.getProductProperty(handle, "ProductName", name, length);
    if (read == msi::errorMoreData) {
        length += 1;
        read = machine_.getProductProperty(handle, "ProductName", name, length);
    }
    // A failed read leaves the product unnamed and does not add it.
    if (read == 0) product(productCode).name = name;
    return result;
}

int RecordingInstaller::getComponentPath(const std::string& productCode, const std::string& componentCode,
                                         std::string& path, std::uint32_t& length) {
    const int state = machine_.getComponentPath(productCode, componentCode, path, length);
    if (state != kUnknownState) {
        // A later call for the same component replaces the recorded state and path.
        product(productCode).components[componentCode] = DescribedComponent{state, path};
    }
    return state;
}

// Both return the code without reaching the machine.
std::uint32_t RecordingInstaller::applyPatch(const std::string&, const std::string&) { return kNotImplemented; }
std::uint32_t RecordingInstaller::installProduct(const std::string&, const std::string&) { return kNotImplemented; }

}  // namespace zu::tool
