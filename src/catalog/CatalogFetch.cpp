/*
 * Fetches a catalogue over HTTP(S) and follows redirects by hand, asking the transfer gate about
 * every address before a request is made. It then reads the body up to a cap and works out its
 * charset. bytes() does the work: each hop is opened with no-cache headers, is resent once with
 * credentials when its status asks for them, and is noted to the diagnostics. The loop runs until
 * an answer that is not a redirect. text() is bytes() followed by decode(), and decode() can also
 * be called later on any part of the same bytes.
 */
#include "catalog/CatalogFetch.h"

#include <algorithm>
#include <memory>

#include "catalog/BodyCharset.h"
#include "common/ComError.h"
#include "common/HttpClient.h"
#include "common/Locale.h"
#include "common/Text.h"
#include "common/TransferGate.h"

namespace zu {
namespace {

// Always the server's catalogue, never a copy from a cache on the way.
constexpr const char* kFreshCopy = "Cache-Control: no-cache\r\nPragma: no-cache\r\n";

// The body, up to `maxBytes`; none past it. A timeout raises; a connection that drops
// ends the body where it stopped.
std::optional<std::string> readBody(DownloadResponse& response, std::size_t maxBytes, std::string& cut) {
    std::string body;
    char block[64 * 1024];
    for (;;) {
        std::size_t n = 0;
        try {
            n = response.read(block, sizeof block);
        } catch (const ComError& e) {
            // A timeout fails the whole fetch. Any other read error ends the body at what arrived
            // and records the error code in `cut` for the log.
            if (e.code() == kTransferTimedOut) throw;
            cut = hexCode(e.code());
            return body;
        }
        if (n == 0) return body;
        // The cap is tested before appending, so a body of exactly maxBytes is kept, while one
        // byte more gives nullopt and the bytes already read are dropped.
        if (body.size() + n > maxBytes) return std::nullopt;
        body.append(block, n);
    }
}

}  // namespace

std::optional<FetchedCatalogue> CatalogFetch::bytes(const std::string& url, std::size_t maxBytes) {
    std::optional<WebAddress> address = webAddressOf(url);
    if (!address || !gate_.allows(*address)) {
        diagnostics_.note(diag::http, [&] {
            return "GET " + (address ? address->text() : std::string("(not an http or https address)")) +
                   " -> refused by the allow-list";
        });
        throw ComError(hr::accessDenied, "catalogue address refused");
    }
    // `hop` counts the redirects followed. A redirect answer that arrives when hop is already 5
    // throws, so at most five redirects are followed.
    for (int hop = 0;; ++hop) {
        std::unique_ptr<DownloadResponse> response;
        try {
            response = http_.open(*address, kFreshCopy);
            if (!response) throw ComError(hr::fail, "no response");
            // When the resend with credentials does not happen, the first response is still used
            // and the fact is only noted.
            if (asksForCredentials(response->status()) && !response->resendWithCredentials())
                diagnostics_.note(diag::http, [&] { return "GET " + address->text() + ": credentials not given"; });
        } catch (const ComError& e) {
            diagnostics_.note(diag::http, [&] { return "GET " + address->text() + " -> error " + hexCode(e.code()); });
            throw;
        }
        const int status = response->status();
        const std::string location = response->header("Location");
        // A redirect status without a Location header is treated as the final answer, and its body
        // is read.
        if (isRedirectStatus(status) && !location.empty()) {
            if (hop == kMaxRedirects) throw ComError(kTooManyRedirects, "too many redirects");
            const auto next = resolveReference(*address, location);
            // The gate sees both ends of the hop, not just the target, and a Location that does
            // not resolve to http(s) is refused.
            const bool allowed = next && gate_.allowsHop(*address, *next);
            diagnostics_.note(diag::http, [&] {
                return "GET " + address->text() + " -> " + decimal(status) + ", redirected to " +
                       (next ? next->text() : std::string("(not an http or https address)")) +
                       (allowed ? std::string() : std::string(": refused by the allow-list"));
            });
            if (!allowed) throw ComError(hr::accessDenied, "catalogue redirect refused");
            // Later relative Locations resolve against this new address.
            address = next;
            continue;
        }
        std::string cut;
        std::optional<std::string> bytes = readBody(*response, maxBytes, cut);
        diagnostics_.note(diag::http, [&] {
            const std::string answered = "GET " + address->text() + " -> answered " + decimal(status) + ", ";
            if (!bytes) return answered + "more than " + decimal(maxBytes) + " bytes";
            return answered + decimal(static_cast<std::int64_t>(bytes->size())) + " bytes" +
                   (cut.empty() ? std::string() : ", cut off: " + cut);
        });
        if (!bytes) return std::nullopt;
        BodyCharset charset = bodyCharset(response->header("Content-Type"), *bytes);
        // textStart travels with the bytes so that decode() can skip the mark.
        return FetchedCatalogue{std::move(*bytes), std::move(charset.name), charset.textStart};
    }
}

std::string CatalogFetch::decode(std::string_view bytes, const FetchedCatalogue& from) const {
    // The clamp makes a part shorter than the mark decode as empty text instead of throwing
    // out_of_range.
    return locale_.decodeText(bytes.substr(std::min(from.textStart, bytes.size())), from.charset);
}

std::optional<std::string> CatalogFetch::text(const std::string& url, std::size_t maxBytes) {
    std::optional<FetchedCatalogue> fetched = bytes(url, maxBytes);
    if (!fetched) return std::nullopt;
    return decode(fetched->bytes, *fetched);
}

}  // namespace zu
