// What the libcurl GET adds to the contract: bodies in single-byte western charsets
// become UTF-8, and transport failures carry the WinINet-style code.
#include <gtest/gtest.h>

#include "common/ComError.h"
#include "platform/portable/CurlCatalogHttp.h"
#include "support/TestHttpServer.h"

namespace zu {
namespace {

// Each case serves its body with that Content-Type: ISO-8859-1 byte E7 must arrive as ç and
// windows-1252 byte 80 as €, including quoted, mixed-case or parameter-followed charset names;
// UTF-8 or no charset passes through.
TEST(CurlCatalogHttpTest, DeclaredCharsetIsDecodedToUtf8) {
    const struct {
        const char* contentType;
        std::string body;
        std::string expected;
    } cases[] = {
        {"text/xml; charset=ISO-8859-1", "Actualiza\xE7\xE3o", "Actualização"},
        {"text/xml;charset=\"iso-8859-1\"", "Actualiza\xE7\xE3o", "Actualização"},
        {"text/xml; charset=windows-1252; x=y", "\x80 \x93ok\x94", "€ “ok”"},
        {"text/xml; charset=UTF-8", "Actualização", "Actualização"},
        {"text/xml", "Actualização", "Actualização"},
        {"", "", ""},
    };
    test::TestHttpServer server;
    CurlCatalogHttp http;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        test::HttpResponse response;
        // An empty content type sends no header at all.
        if (*c.contentType) response.headers = {{"Content-Type", c.contentType}};
        response.body = c.body;
        // The route is replaced for each case; the response is captured by copy because the server
        // keeps the handler after this iteration.
        server.route("/catalog", [response](const test::HttpRequest&) { return response; });
        EXPECT_EQ(http.get(server.url("/catalog")), c.expected);
    }
}

// One URL names a port nothing listens on, the other a scheme the client does not handle; each
// must raise a ComError with its listed code.
TEST(CurlCatalogHttpTest, TransportFailuresCarryWinInetCodes) {
    CurlCatalogHttp http;
    const struct {
        std::string url;
        HResult code;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(test::TestHttpServer::unusedPort()) + "/", hr::fromWin32(12029)},
        {"gopherx://127.0.0.1/", hr::fromWin32(12006)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            http.get(c.url);
            // Reached only if get returns normally; an exception of another type escapes and fails
            // the test.
            ADD_FAILURE() << "expected a raised failure";
        } catch (const ComError& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
        }
    }
}

}  // namespace
}  // namespace zu

namespace zu {
namespace {

// Refuses every address that holds a given text.
struct RefusingGate final : TransferGate {
    // A plain substring test over the whole address text, so any address holding it is refused.
    std::string refused;
    bool allows(const std::string& url) const override { return url.find(refused) == std::string::npos; }
};

TEST(CurlCatalogHttpTest, RedirectsGoOnlyToWebAddressesTheGateAllowsAndAtMostFive) {
    test::TestHttpServer server;
    // "/hop/N" sends the client on to "/hop/N-1"; "/hop/0" is the catalogue.
    server.route("/hop/", [&server](const test::HttpRequest& request) {
        // Targets look like "/hop/5"; skipping the five-character prefix leaves the number.
        const int left = std::stoi(request.target.substr(5));
        if (left == 0) return test::HttpResponse::ok("<catalog/>", "text/xml");
        test::HttpResponse moved;
        moved.status = 302;
        moved.reason = "Found";
        moved.headers = {{"Location", server.url("/hop/" + std::to_string(left - 1))}};
        return moved;
    });
    auto redirectTo = [](const std::string& target) {
        return [target](const test::HttpRequest&) {
            test::HttpResponse moved;
            moved.status = 301;
            moved.reason = "Moved Permanently";
            moved.headers = {{"Location", target}};
            return moved;
        };
    };
    // The file address does not contain "/secret", so its refusal cannot come from the gate.
    server.route("/to-file", redirectTo("file:///etc/hostname"));
    server.route("/to-secret", redirectTo(server.url("/secret")));
    server.route("/secret", [](const test::HttpRequest&) { return test::HttpResponse::ok("<secret/>", "text/xml"); });
    RefusingGate gate;
    gate.refused = "/secret";
    CurlCatalogHttp http(&gate);

    // /hop/5 takes five redirects to reach /hop/0 and succeeds; /hop/6 needs a sixth and must fail
    // with its listed code, which bounds redirects at five.
    EXPECT_EQ(http.get(server.url("/hop/5")), "<catalog/>");
    const struct {
        const char* path;
        HResult code;
    } refused[] = {
        {"/hop/6", hr::fromWin32(12156)},
        {"/to-file", hr::accessDenied},
        {"/to-secret", hr::accessDenied},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        try {
            http.get(server.url(c.path));
            ADD_FAILURE() << "expected a raised failure";
        } catch (const ComError& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
        }
    }
    // The refused redirect must never be requested: the gate is asked before a Location is
    // followed, not after it is fetched.
    for (const test::HttpRequest& request : server.requests()) EXPECT_NE(request.target, "/secret");
}

}  // namespace
}  // namespace zu
