/*
 * Keeps UploadItemList's path index in step with its entries: each append counts the entry's
 * localPath, and clear or dropFront uncounts it, so addUnique needs only one lookup.
 */
#include "common/WorkLists.h"

namespace zu {

int UploadItemList::addUnique(std::unique_ptr<UploadItem> item) {
    if (paths_.count(item->localPath) != 0) return -1;
    append(std::move(item));
    return static_cast<int>(items_.size()) - 1;
}

void UploadItemList::append(std::unique_ptr<UploadItem> item) {
    ++paths_[item->localPath];
    WorkList::append(std::move(item));
}

void UploadItemList::clear() {
    paths_.clear();
    WorkList::clear();
}

void UploadItemList::dropFront(std::size_t count) {
    // Paths are forgotten before the base class erases the entries, while they can still be read.
    for (std::size_t i = 0; i < count && i < items_.size(); ++i) forget(items_[i]->localPath);
    WorkList::dropFront(count);
}

void UploadItemList::forget(const std::string& localPath) {
    const auto it = paths_.find(localPath);
    if (it != paths_.end() && --it->second == 0) paths_.erase(it);
}

}  // namespace zu
