// The catalogue GET against a local server, through the side's real GET adapter (libcurl
// natively, WinINet under Wine) and its locale: the body whatever the status, decoded by
// its charset; redirects followed by the core, each hop asked of the gate; a cap while
// receiving; failures with the platform's code.
#include <gtest/gtest.h>

#include "catalog/CatalogFetch.h"
#include "common/ComError.h"
#include "common/HttpClient.h"
#include "common/Locale.h"
#include "fakes/RecordingGate.h"
#include "support/SidePorts.h"
#include "support/SideTransfers.h"
#include "support/TestHttpServer.h"

namespace zu {
namespace {

// Several tests compare these exact bytes, and the dropped-connection test uses its first 20
// characters.
constexpr const char* kCatalog = "<?xml version=\"1.0\"?>\n<catalog><setups><setup id=\"1\"/></setups></catalog>\n";
// The cap passed to every fetch; the oversized-body test serves one byte more than this.
constexpr std::size_t kCap = 1024 * 1024;

// Refuses every address whose target holds a given text; redirects from https to http too.
struct RefusingGate final : TransferGate {
    std::string refused = "/secret";
    // An address is refused when this text appears anywhere in its target.
    bool allows(const WebAddress& target) const override { return target.target().find(refused) == std::string::npos; }
    bool allowsHop(const WebAddress& from, const WebAddress& to) const override {
        // A hop is refused when it goes from a secure address to an insecure one, or when its
        // destination would be refused anyway.
        return !(from.secure() && !to.secure()) && allows(to);
    }
};

// Builds a redirect answer with the given status and Location; its HTML body must never come back
// as the fetched text.
test::HttpResponse redirect(int status, const std::string& location) {
    test::HttpResponse moved;
    moved.status = status;
    moved.reason = "Moved";
    moved.headers = {{"Location", location}, {"Content-Type", "text/html"}};
    moved.body = "<html>moved</html>";
    return moved;
}

class CatalogFetchContract : public ::testing::Test {
protected:
    test::TestHttpServer server;
    // The client and locale are the real adapters of the side under test, so each test runs the
    // same transport and decoding.
    std::unique_ptr<DownloadClient> client = test::makeSideDownloadClient();
    std::unique_ptr<Locale> locale = test::makeSideLocale();
    RefusingGate gate;
    // Declared after the client, locale and gate, so those members are built before the fetch that
    // holds references to them.
    CatalogFetch fetch{*client, *locale, gate};

    // text gives nothing when the body goes over the cap; the marker turns that into a string
    // EXPECT_EQ can compare.
    std::string get(const std::string& url) { return fetch.text(url, kCap).value_or("(over the cap)"); }
    // The code of the ComError the fetch raises, or hr::ok when it returns, including when the
    // body goes over the cap.
    HResult failureOf(const std::string& url) {
        try {
            get(url);
        } catch (const ComError& e) {
            return e.code();
        }
        return hr::ok;
    }
};

TEST_F(CatalogFetchContract, BodyIsReturnedWhateverTheStatus) {
    const struct {
        const char* what;
        int status;
        const char* reason;
        const char* contentType;
        std::string body;
    } cases[] = {
        {"a catalogue", 200, "OK", "text/xml", kCatalog},
        {"a not-found page", 404, "Not Found", "text/html",
         "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>"},
        {"a server error", 500, "Internal Server Error", "text/plain", "falhou"},
        {"an empty catalogue", 200, "OK", "text/xml", ""},
    };
    // Every case is routed on the same path again, so the request list grows by one per case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::HttpResponse response;
        response.status = c.status;
        response.reason = c.reason;
        response.headers = {{"Content-Type", c.contentType}};
        response.body = c.body;
        // The response is captured by value, so the handler keeps it after this iteration's locals
        // end.
        server.route("/catalog", [response](const test::HttpRequest&) { return response; });
        EXPECT_EQ(get(server.url("/catalog?productName=Zelto&productVersion=1.0")), c.body);
    }
    const auto requests = server.requests();
    // One request per case shows that no status, not even 404 or 500, led to a retry.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests.back().method, "GET");
    // The query reaches the server unchanged.
    EXPECT_EQ(requests.back().target, "/catalog?productName=Zelto&productVersion=1.0");
}

// The charset named by a byte-order mark, else by the answer, else by the XML declaration,
// else UTF-8; the text comes in the side's narrow encoding, as the same words in UTF-8 would.
TEST_F(CatalogFetchContract, BodiesAreDecodedByTheirCharset) {
    // The expected text: the UTF-8 word in the side's narrow encoding, which every case must match
    // once decoded.
    const std::string word = locale->decodeText("Actualiza\xC3\xA7\xC3\xA3o", "utf-8");
    const struct {
        const char* what;
        const char* contentType;
        std::string body;
        std::string expected;
    } cases[] = {
        {"ISO-8859-1 named by the answer", "text/xml; charset=ISO-8859-1", "Actualiza\xE7\xE3o", word},
        {"quoted charset", "text/xml;charset=\"iso-8859-1\"", "Actualiza\xE7\xE3o", word},
        {"UTF-8 named by the answer", "text/xml; charset=UTF-8", "Actualiza\xC3\xA7\xC3\xA3o", word},
        {"UTF-8 by default", "text/xml", "Actualiza\xC3\xA7\xC3\xA3o", word},
        {"a UTF-8 byte-order mark", "text/xml", "\xEF\xBB\xBF" "Actualiza\xC3\xA7\xC3\xA3o", word},
        {"the XML declaration", "text/xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>Actualiza\xE7\xE3o",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + word},
        {"UTF-16 with its mark", "text/xml", std::string("\xFF\xFE" "A\0\xE7\0", 6), locale->decodeText("A\xC3\xA7", "utf-8")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The declaration case expects the declaration kept in the returned text; only the
        // encoding of the bytes changes.
        server.route("/catalog", [c](const test::HttpRequest&) { return test::HttpResponse::ok(c.body, c.contentType); });
        EXPECT_EQ(get(server.url("/catalog")), c.expected);
    }
}

TEST_F(CatalogFetchContract, ConnectionDroppedWithinTheBodyLeavesWhatArrived) {
    test::HttpResponse cut = test::HttpResponse::ok(kCatalog, "text/xml");
    // The server closes after 20 body bytes; the fetch returns those bytes rather than raising.
    cut.closeAfterBodyBytes = 20;
    server.route("/cut", [cut](const test::HttpRequest&) { return cut; });
    EXPECT_EQ(get(server.url("/cut")), std::string(kCatalog).substr(0, 20));
}

TEST_F(CatalogFetchContract, BodiesOverTheCapAreNotReadOn) {
    server.route("/big", [](const test::HttpRequest&) {
        // One byte over the cap is enough to give nothing instead of a cut-off body.
        return test::HttpResponse::ok(std::string(kCap + 1, 'x'), "text/xml");
    });
    EXPECT_EQ(fetch.text(server.url("/big"), kCap), std::nullopt);
}

TEST_F(CatalogFetchContract, RedirectsAreFollowedOnlyWhereTheGateAllowsAndAtMostFive) {
    // "/hop/N" sends the client on to "/hop/N-1" (relative); "/hop/0" is the catalogue.
    server.route("/hop/", [](const test::HttpRequest& request) {
        // The prefix "/hop/" is five characters, so substr(5) is the hops left, for example 3 for
        // "/hop/3".
        const int left = std::stoi(request.target.substr(5));
        if (left == 0) return test::HttpResponse::ok("<catalog/>", "text/xml");
        // The bare Location "2" is resolved against the folder of "/hop/3", which gives "/hop/2".
        return redirect(302, std::to_string(left - 1));
    });
    server.route("/old", [this](const test::HttpRequest&) { return redirect(301, server.url("/catalog")); });
    server.route("/catalog", [](const test::HttpRequest&) { return test::HttpResponse::ok(kCatalog, "text/xml"); });
    // A redirect to a file address must be refused, never read.
    server.route("/to-file", [](const test::HttpRequest&) { return redirect(302, "file:///etc/hostname"); });
    // The gate refuses the destination, so the 307 must fail with access denied.
    server.route("/to-secret", [this](const test::HttpRequest&) { return redirect(307, server.url("/secret")); });
    server.route("/secret", [](const test::HttpRequest&) { return test::HttpResponse::ok("<secret/>", "text/xml"); });

    EXPECT_EQ(get(server.url("/old")), kCatalog);
    // "/hop/5" needs five redirects and succeeds, while "/hop/6" needs six and fails, which makes
    // five the limit.
    EXPECT_EQ(get(server.url("/hop/5")), "<catalog/>");
    const struct {
        const char* path;
        HResult code;
    } refused[] = {
        {"/hop/6", kTooManyRedirects},
        {"/to-file", hr::accessDenied},
        {"/to-secret", hr::accessDenied},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(failureOf(server.url(c.path)), c.code);
    }
    // No request ever reached "/secret", which shows the gate is asked before a hop is requested.
    for (const test::HttpRequest& request : server.requests()) EXPECT_NE(request.target, "/secret");
}

TEST_F(CatalogFetchContract, AsksForAFreshCopy) {
    server.route("/catalog", [](const test::HttpRequest&) { return test::HttpResponse::ok(kCatalog, "text/xml"); });
    get(server.url("/catalog"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Both headers are checked, so HTTP/1.0 caches are asked for a fresh copy as well as HTTP/1.1
    // ones.
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].header("Pragma"), "no-cache");
}

// No local or share file is ever read for a catalogue: such texts are no address at all.
TEST_F(CatalogFetchContract, FileAddressesAreNeverRead) {
    test::TempFolder folder;
    const std::string path = folder.writeFile("secret.xml", kCatalog);
    std::string forward = path;
    // Backslashes become slashes to build file URLs from a Windows path; a POSIX path has none.
    for (char& c : forward)
        if (c == '\\') c = '/';
    // Three forms are tried: a file URL, with a slash added before a drive path such as "C:/...",
    // the "FILE:" scheme in capitals, and the plain path.
    for (const std::string& url : {"file://" + std::string(forward.front() == '/' ? "" : "/") + forward,
                                   "FILE:" + forward, path}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(failureOf(url), hr::accessDenied);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CatalogFetchContract, UnreachableServerRaisesThePlatformsCode) {
    // unusedPort gives a port with no listener, so the connection fails and the adapter must
    // report that as the platform code.
    const std::string url = "http://127.0.0.1:" + std::to_string(test::TestHttpServer::unusedPort()) + "/catalog";
    EXPECT_EQ(failureOf(url), hr::fromWin32(12029));  // ERROR_INTERNET_CANNOT_CONNECT
}

}  // namespace
}  // namespace zu
