#pragma once
// Whether a part that an earlier run left may be taken up by this download: only when its
// record is whole, names the same address, has a validator, agrees with the part's size
// and holds the digest of the part's bytes. The server has the last word (If-Range): the
// downloader starts over on any answer but the rest of the same file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "update/PartRecord.h"

namespace zu {

struct KeptPart {
    std::optional<PartRecord> resumable;  // set when the part may be taken up
    const char* why = "";                 // what was decided, for the support log
};

// `recordText`: the record file's content, none when there is no record; `partSize`:
// none when there is no part; `partDigest`: the SHA-256 of the part's bytes, asked only
// once everything else agrees (it reads the whole part).
KeptPart judgeKeptPart(const std::optional<std::string>& recordText, std::optional<std::int64_t> partSize,
                       const std::string& url, const std::function<std::string()>& partDigest);

}  // namespace zu
