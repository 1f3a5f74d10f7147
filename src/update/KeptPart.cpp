#include "update/KeptPart.h"

namespace zu {

KeptPart judgeKeptPart(const std::optional<std::string>& recordText, std::optional<std::int64_t> partSize,
                       const std::string& url, const std::function<std::string()>& partDigest) {
    if (!partSize) return {std::nullopt, "no part kept"};
    if (!recordText) return {std::nullopt, "a part without its record: started over"};
    auto record = parsePartRecord(*recordText);
    if (!record) return {std::nullopt, "a part whose record cannot be read: started over"};
    if (record->url != url) return {std::nullopt, "a part kept for another address: started over"};
    if (record->validator.empty()) return {std::nullopt, "a part whose answer had no validator: started over"};
    if (record->written != *partSize) return {std::nullopt, "a part whose size differs from its record: started over"};
    if (record->written == 0) return {std::nullopt, "an empty part: started over"};
    // A part as long as the whole file was cut between its last byte and its rename: no
    // range is left to ask for.
    if (record->total >= 0 && record->written >= record->total) return {std::nullopt, "a whole part: started over"};
    if (partDigest() != record->sha256)
        return {std::nullopt, "a part whose bytes are not the ones its record names: started over"};
    return {std::move(record), "a part kept by an earlier run: resumed"};
}

}  // namespace zu
