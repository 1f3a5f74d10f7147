/*
 * Fetches a catalogue with one libcurl easy handle. get sends a no-cache GET and follows each
 * redirect itself, after checking the target with parseWebAddress and the optional TransferGate.
 * It then converts the final body to UTF-8 through bodyAsUtf8. Transport failures become ComErrors
 * carrying a WinINet-style code from curlFailureCode, so callers see the codes the Windows HTTP
 * object gives for the same situation.
 */
#include "platform/portable/CurlCatalogHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <utility>

#include "common/ComError.h"
#include "trust/WebAddress.h"

namespace zu {

namespace {

// Lets CurlHandle free the easy handle on every exit, thrown errors included.
struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

// WinINet error numbers (ERROR_INTERNET_* / ERROR_HTTP_*).
constexpr std::uint32_t kInternetTimeout = 12002;
constexpr std::uint32_t kInternetInternalError = 12004;
constexpr std::uint32_t kInternetInvalidUrl = 12005;
constexpr std::uint32_t kInternetUnrecognizedScheme = 12006;
constexpr std::uint32_t kInternetNameNotResolved = 12007;
constexpr std::uint32_t kInternetCannotConnect = 12029;
constexpr std::uint32_t kInternetConnectionReset = 12031;
constexpr std::uint32_t kInternetInvalidCa = 12045;
constexpr std::uint32_t kHttpInvalidServerResponse = 12152;
constexpr std::uint32_t kHttpRedirectFailed = 12156;
constexpr std::uint32_t kInternetSecurityChannelError = 12157;

// curlFailureCode searches this table in order; a code not listed falls back to the internal-error
// number.
constexpr std::pair<CURLcode, std::uint32_t> kCurlToWinInet[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, kInternetUnrecognizedScheme},
    {CURLE_URL_MALFORMAT, kInternetInvalidUrl},
    {CURLE_COULDNT_RESOLVE_PROXY, kInternetNameNotResolved},
    {CURLE_COULDNT_RESOLVE_HOST, kInternetNameNotResolved},
    {CURLE_COULDNT_CONNECT, kInternetCannotConnect},
    {CURLE_OPERATION_TIMEDOUT, kInternetTimeout},
    {CURLE_GOT_NOTHING, kHttpInvalidServerResponse},
    {CURLE_WEIRD_SERVER_REPLY, kHttpInvalidServerResponse},
    {CURLE_SEND_ERROR, kInternetConnectionReset},
    {CURLE_RECV_ERROR, kInternetConnectionReset},
    {CURLE_TOO_MANY_REDIRECTS, kHttpRedirectFailed},
    {CURLE_SSL_CONNECT_ERROR, kInternetSecurityChannelError},
    {CURLE_PEER_FAILED_VERIFICATION, kInternetInvalidCa},
};

// The redirects one catalogue GET may follow.
constexpr int kMaxRedirects = 5;

struct HeaderListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListCleanup>;

// libcurl write callback. Returning anything other than size * count would make libcurl abort the
// transfer.
size_t appendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The charset parameter of a Content-Type value, lower case, without quotes.
std::string charsetOf(const std::string& contentType) {
    // Example: 'text/xml; Charset="ISO-8859-1"' is lowered, and the text after "charset=" is cut
    // at ';' or a blank and loses its quotes, giving iso-8859-1.
    const std::string value = lower(contentType);
    const auto at = value.find("charset=");
    // Without a charset parameter the name is empty, which bodyAsUtf8 does not treat as Western.
    if (at == std::string::npos) return {};
    std::string charset = value.substr(at + 8);
    charset = charset.substr(0, charset.find_first_of("; \t"));
    charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
    return charset;
}

// windows-1252 bytes 0x80..0x9F; the rest of the range is ISO-8859-1 (same code point).
// Servers that say ISO-8859-1 mean this too, as browsers and MLang read it.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes at most are enough here, because every value passed in fits in 16 bits.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string cp1252ToUtf8(const std::string& body) {
    std::string out;
    out.reserve(body.size() + body.size() / 8);
    for (unsigned char c : body) appendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    return out;
}

bool isSingleByteWestern(const std::string& charset) {
    static constexpr const char* kNames[] = {"iso-8859-1", "iso8859-1", "latin1", "l1",
                                             "windows-1252", "cp1252", "x-cp1252"};
    // us-ascii is not on this list, so an ASCII body goes down the byte-order-mark path instead.
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return charset == n; });
}

}  // namespace

// Out of memory maps to its own HRESULT; any code not in the table becomes the internal-error
// code.
HResult curlFailureCode(int curlCode) {
    if (curlCode == CURLE_OUT_OF_MEMORY) return hr::outOfMemory;
    for (const auto& [curl, winInet] : kCurlToWinInet)
        if (curl == curlCode) return hr::fromWin32(winInet);
    return hr::fromWin32(kInternetInternalError);
}

std::string bodyAsUtf8(const std::string& body, const std::string& contentType) {
    if (isSingleByteWestern(charsetOf(contentType))) return cp1252ToUtf8(body);
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // Only bodies not decoded above lose a leading UTF-8 byte-order mark; all other bytes, UTF-16
    // included, pass through as received.
    if (body.compare(0, kBom.size(), kBom) == 0) return body.substr(kBom.size());
    return body;
}

std::string CurlCatalogHttp::get(const std::string& url) {
    CurlHandle curl(curl_easy_init());
    if (!curl) throw ComError(hr::outOfMemory, "curl_easy_init failed");

    std::string body;
    char errorText[CURL_ERROR_SIZE] = {};
    // If the first append fails, the list stays empty and the GET goes out without these headers.
    HeaderList headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    if (headers) curl_slist_append(headers.get(), "Pragma: no-cache");
    // Only http and https, for the first request and for every hop: libcurl would otherwise
    // read file: addresses from disk and hand them back as the body.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);  // hops are followed below, each one checked
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "");  // whatever libcurl can decode
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // libcurl writes its failure message here. The buffer starts zeroed so the throw below can
    // tell when no message was written.
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorText);

    std::string target = url;
    // redirects counts the hops followed. The first response is redirects 0, so a sixth Location,
    // after five hops, throws.
    for (int redirects = 0;; ++redirects) {
        // Each hop starts with an empty body, so only the final response's bytes are returned.
        body.clear();
        curl_easy_setopt(curl.get(), CURLOPT_URL, target.c_str());
        // A connection dropped within the body leaves the part that arrived, as the Windows
        // HTTP object does; the parser then finds it truncated.
        const CURLcode result = curl_easy_perform(curl.get());
        if (result != CURLE_OK && result != CURLE_PARTIAL_FILE) {
            // libcurl's own message is preferred; the generic text for the code covers an empty
            // buffer.
            const std::string detail = errorText[0] ? errorText : curl_easy_strerror(result);
            throw ComError(curlFailureCode(result), "GET " + target + ": " + detail);
        }
        const char* location = nullptr;
        // With FOLLOWLOCATION off, libcurl still reports a redirect answer's target here, as an
        // absolute address; no target means this response is final.
        curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location);
        if (!location) break;
        if (redirects == kMaxRedirects)
            throw ComError(curlFailureCode(CURLE_TOO_MANY_REDIRECTS), "GET " + url + ": too many redirects");
        // The check runs before target changes, so a refused hop is never requested.
        if (!parseWebAddress(location) || (hops_ && !hops_->allows(location)))
            throw ComError(hr::accessDenied, "GET " + target + ": redirect refused to " + location);
        target = location;
    }

    const char* contentType = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &contentType);
    // A missing Content-Type is passed as empty, so the body is then only stripped of a byte-order
    // mark.
    return bodyAsUtf8(body, contentType ? contentType : "");
}

}  // namespace zu
