/*
 * Serves MemoryWeb's tables as DownloadResponse objects. open logs each address text and its
 * headers and calls onOpen, then picks a stored answer; MemoryResponse hands that answer's body
 * out through read calls from a running offset.
 */
#include "platform/memory/MemoryWeb.h"

#include <algorithm>
#include <cstring>

#include "common/Text.h"

namespace zu {
namespace {

class MemoryResponse final : public DownloadResponse {
public:
    explicit MemoryResponse(MemoryWeb::Answer answer) : answer_(std::move(answer)) {}

    int status() const override { return answer_.status; }
    std::int64_t declaredLength() const override { return static_cast<std::int64_t>(answer_.body.size()); }
    // Copies at most max bytes from offset_. Once the body is used up it returns 0, which ends the
    // reader's loop.
    std::size_t read(char* buffer, std::size_t max) override {
        const std::size_t n = std::min(max, answer_.body.size() - offset_);
        std::memcpy(buffer, answer_.body.data() + offset_, n);
        offset_ += n;
        return n;
    }
    std::string header(const std::string& name) const override {
        for (const auto& [key, value] : answer_.headers)
            if (equalsIgnoreAsciiCase(key, name)) return value;
        return {};
    }
    // No credentials can ever be supplied, so a 401 or 407 answer stays the final one.
    bool resendWithCredentials() override { return false; }

private:
    MemoryWeb::Answer answer_;
    std::size_t offset_ = 0;
};

}  // namespace

std::unique_ptr<DownloadResponse> MemoryWeb::open(const WebAddress& address, const std::string& headers,
                                                  TransferWait*) {
    const std::string text = address.text();
    // The address is logged before the lookup, so an address that ends in the thrown error still
    // appears in requested.
    requested.push_back(text);
    requestHeaders.push_back(headers);
    if (onOpen) onOpen(address);
    // A full answer wins over a bare body, and both win over anyOther. The answer is copied into
    // the response, so later table edits don't reach it.
    if (const auto it = answers.find(text); it != answers.end()) return std::make_unique<MemoryResponse>(it->second);
    if (const auto it = bodies.find(text); it != bodies.end())
        return std::make_unique<MemoryResponse>(Answer{200, {}, it->second});
    if (anyOther) return std::make_unique<MemoryResponse>(*anyOther);
    throw ComError(unknownUrlFailure, "unreachable: " + text);
}

}  // namespace zu
