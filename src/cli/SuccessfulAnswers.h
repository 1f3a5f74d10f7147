#pragma once
// The program's rule for catalogues: an answer with a status other than 2xx is a catalogue
// not obtained, whatever its body holds (a proxy's well-formed error page is no catalogue).
// A page's control reads such bodies as the page expects; only the program's composition
// puts this decorator in front of the catalogue GET. Redirects and requests for
// credentials pass on to the fetch, which follows or answers them; any other final
// status raises ComError(httpStatusError(status)).
#include "common/HttpClient.h"

namespace zu::cli {

// FACILITY_HTTP (0x8019xxxx) with the status in its low bits, as Windows names HTTP
// statuses as results: 404 gives 0x80190194.
constexpr HResult httpStatusError(int status) { return 0x80190000u | (static_cast<HResult>(status) & 0xFFFFu); }

class SuccessfulAnswers final : public DownloadClient {
public:
    explicit SuccessfulAnswers(DownloadClient& inner) : inner_(inner) {}
    std::unique_ptr<DownloadResponse> open(const WebAddress& address, const std::string& headers,
                                           TransferWait* wait = nullptr) override;

private:
    DownloadClient& inner_;
};

}  // namespace zu::cli
