#pragma once
// The records of an update run and the two work lists the control keeps for it.
//
// Keeping runs apart: the lists own their entries. `Update` empties the setup list
// before it appends the entries of the new run, so a later run never reaches an earlier
// run's setups (handled, failed or never reached). The upload phase takes each upload
// item out of the list once it has been tried, so a file is offered to at most one run;
// items that no run has tried yet (uploads not allowed) stay for a later run.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/FileSystem.h"

namespace zu {

struct SetupItem {
    virtual ~SetupItem() = default;
    std::string fileName;
    std::string localPath;
    std::string url;
    std::int32_t sizeKb = 0;
    std::string args;
    // What the catalogue promises about the file: its SHA-256 (lower-case hex) and its
    // exact length. Empty / -1: not given, not checked.
    std::string sha256;
    std::int64_t bytes = -1;
    // The product version the setup brings (`version`); empty when not given.
    std::string version;
    // The downloaded file, held open from its check until its installation has ended, so
    // that nobody can change or replace it meanwhile; none when not downloaded. Entries of
    // one run that name the same file share the hold of its latest download.
    std::shared_ptr<InputFile> held;
    // The bytes under `held` are those of a later entry's download of the same file,
    // checked against that entry's promise: this entry's own is checked before installing.
    bool heldForAnother = false;
    // Files the evaluation found older than the catalogue because of this setup (path,
    // the catalogue's time in seconds since 1970 UTC): after a successful installation
    // each should be new. Known only while the support log is on.
    std::vector<std::pair<std::string, std::int64_t>> filesToRenew;
};

struct UploadItem {
    virtual ~UploadItem() = default;
    std::int32_t sizeKb = 0;
    std::string localPath;
    std::string targetUrl;
};

template <class Item>
class WorkList {
public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    Item& at(std::size_t index) const { return *items_.at(index); }
    void append(std::unique_ptr<Item> item) { items_.push_back(std::move(item)); }
    void clear() { items_.clear(); }
    // Takes the first `count` entries out of the list (the ones a phase has consumed).
    void dropFront(std::size_t count) {
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(std::min(count, items_.size())));
    }

protected:
    std::vector<std::unique_ptr<Item>> items_;
};

using SetupItemList = WorkList<SetupItem>;

// Keeps an index of the entries' localPath beside the list, so that addUnique takes
// constant time; every change of the list goes through the operations below, and an
// entry's localPath is not changed once it is in the list.
class UploadItemList : public WorkList<UploadItem> {
public:
    // Appends the item unless an entry with the same localPath (byte-exact) exists.
    // Returns the new index, or -1 (the item is then discarded).
    int addUnique(std::unique_ptr<UploadItem> item);
    void append(std::unique_ptr<UploadItem> item);
    void clear();
    void dropFront(std::size_t count);

private:
    void forget(const std::string& localPath);
    std::unordered_map<std::string, std::size_t> paths_;  // localPath -> entries holding it
};

// One run: what the progress dialog is given. Owns its text only.
class UpdateJob {
public:
    explicit UpdateJob(std::string productName) : productName(std::move(productName)) {}
    virtual ~UpdateJob() = default;

    std::string productName;
    // The catalogue's productCode: the product a patch brings to its `version`.
    std::string productCode;
    UploadItemList* uploadItems = nullptr;  // set only when uploads run
    SetupItemList* setupItems = nullptr;
};

}  // namespace zu
