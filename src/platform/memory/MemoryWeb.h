#pragma once
// The web in memory: GETs answered from a table of addresses (their canonical text), every
// address asked recorded. For tests, fuzzing, benchmarks and the catalogue tool.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/HttpClient.h"

namespace zu {

class MemoryWeb final : public DownloadClient {
public:
    struct Answer {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };

    std::map<std::string, Answer> answers;      // address text -> full answer
    std::map<std::string, std::string> bodies;  // address text -> body of a 200 answer
    std::optional<Answer> anyOther;             // the answer to every other address
    HResult unknownUrlFailure = 0x800C0005;     // INET_E_RESOURCE_NOT_FOUND for the rest
    std::vector<std::string> requested;         // address texts asked, in order
    std::vector<std::string> requestHeaders;    // the headers of each, in order
    // Called as each request is made (before it answers).
    std::function<void(const WebAddress&)> onOpen;

    std::unique_ptr<DownloadResponse> open(const WebAddress& address, const std::string& headers,
                                           TransferWait* wait = nullptr) override;
};

}  // namespace zu
