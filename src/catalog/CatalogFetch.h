#pragma once
// One catalogue GET as the control makes every one: the address made canonical and parsed
// once; the first request and each redirect (at most five, resolved against the address
// that answered) asked of the transfer gate before it is made; no cache; credentials asked
// once when the server or a proxy wants them; the body read up to a cap and decoded into
// the core's text. Each request goes to the support log.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/Diagnostics.h"

namespace zu {

class DownloadClient;
class Locale;
class TransferGate;

// A catalogue's bytes as the server sent them, and the charset they are written in.
struct FetchedCatalogue {
    std::string bytes;
    std::string charset;     // IANA name, lower case
    std::size_t textStart;   // past a byte-order mark, if any
};

class CatalogFetch {
public:
    static constexpr int kMaxRedirects = 5;

    CatalogFetch(DownloadClient& http, const Locale& locale, const TransferGate& gate, Diagnostics diagnostics = {})
        : http_(http), locale_(locale), gate_(gate), diagnostics_(diagnostics) {}

    // The body of the final answer, whatever its status, as text; none when it is longer
    // than `maxBytes` (it is not read further). A connection dropped within the body leaves
    // the part that arrived. An address that is not http(s), or that the gate refuses,
    // raises ComError(access denied) before anything is asked of it; too many redirects
    // raise kTooManyRedirects; transport failures raise their code.
    std::optional<std::string> text(const std::string& url, std::size_t maxBytes);
    // The same answer's bytes before any decoding (what a signature covers).
    std::optional<FetchedCatalogue> bytes(const std::string& url, std::size_t maxBytes);
    // `bytes` (or a part of them) decoded as text() decodes them.
    std::string decode(std::string_view bytes, const FetchedCatalogue& from) const;

private:
    DownloadClient& http_;
    const Locale& locale_;
    const TransferGate& gate_;
    Diagnostics diagnostics_;
};

}  // namespace zu
