#pragma once
// The record beside a part, on disk.
#include <optional>
#include <string>

#include "update/PartRecord.h"

namespace zu {

class FileSystem;

// The record file's text; none when there is none to read. A file larger than any record
// reads as an empty (unreadable) record.
std::optional<std::string> readPartRecord(FileSystem& files, const std::string& path);
// Replaces the record file. Throws ComError when it cannot be written.
void writePartRecord(FileSystem& files, const std::string& path, const PartRecord& record);

}  // namespace zu
