// The catalogue GET port against a local server, run on the side's real adapter
// (libcurl natively, XMLHTTP under Wine).
#include <gtest/gtest.h>

#include "common/ComError.h"
#include "support/SideCatalogHttp.h"
#include "support/SidePorts.h"
#include "support/TestHttpServer.h"

namespace zu {
namespace {

// A minimal catalogue document. Several tests compare the adapter's result with it byte for byte,
// so its trailing newline must come back unchanged.
constexpr const char* kCatalog = "<?xml version=\"1.0\"?>\n<catalog><setups><setup id=\"1\"/></setups></catalog>\n";

// gtest builds a new fixture for each test. Each test therefore starts with its own local server
// and its own adapter from the side's factory, and no routes or recorded requests carry over
// between tests.
class CatalogHttpContract : public ::testing::Test {
protected:
    test::TestHttpServer server;
    std::unique_ptr<CatalogHttp> http = test::makeSideCatalogHttp();
};

// This port must hand back the body for 404 and 500 exactly as for 200. An error status is not
// raised as a failure here. The empty 200 case shows that an empty body is returned as empty text,
// not refused.
TEST_F(CatalogHttpContract, BodyIsReturnedWhateverTheStatus) {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::HttpResponse response;
        response.status = c.status;
        response.reason = c.reason;
        response.headers = {{"Content-Type", c.contentType}};
        response.body = c.body;
        // The handler keeps its own copy of this iteration's response. Registering "/catalog"
        // again on each pass gives the next get the next case's answer.
        server.route("/catalog", [response](const test::HttpRequest&) { return response; });
        EXPECT_EQ(http->get(server.url("/catalog?productName=Zelto&productVersion=1.0")), c.body);
    }
    const auto requests = server.requests();
    // Four cases must give exactly four requests, so the adapter makes one request per get and
    // does not retry on 404 or 500.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests.back().method, "GET");
    // The query string must reach the server as written, with nothing added, dropped or
    // re-encoded.
    EXPECT_EQ(requests.back().target, "/catalog?productName=Zelto&productVersion=1.0");
}

TEST_F(CatalogHttpContract, Utf8ByteOrderMarkIsNotPartOfTheText) {
    server.route("/bom", [](const test::HttpRequest&) {
        // The three prefixed bytes are the UTF-8 byte order mark. The expected result is kCatalog
        // alone, so the adapter must strip them from the returned text.
        return test::HttpResponse::ok(std::string("\xEF\xBB\xBF") + kCatalog, "text/xml");
    });
    EXPECT_EQ(http->get(server.url("/bom")), kCatalog);
}

TEST_F(CatalogHttpContract, ConnectionDroppedWithinTheBodyLeavesWhatArrived) {
    test::HttpResponse cut = test::HttpResponse::ok(kCatalog, "text/xml");
    // The server closes the connection after 20 body bytes.
    cut.closeAfterBodyBytes = 20;
    server.route("/cut", [cut](const test::HttpRequest&) { return cut; });
    // A cut body is not raised as a failure: the result is exactly the first 20 characters of
    // kCatalog.
    EXPECT_EQ(http->get(server.url("/cut")), std::string(kCatalog).substr(0, 20));
}

TEST_F(CatalogHttpContract, RedirectIsFollowed) {
    test::HttpResponse moved;
    moved.status = 302;
    moved.reason = "Found";
    // The Location is an absolute address on the same server. The 302's own HTML body must not be
    // what get returns.
    moved.headers = {{"Location", server.url("/catalog")}, {"Content-Type", "text/html"}};
    moved.body = "<html>moved</html>";
    server.route("/old", [moved](const test::HttpRequest&) { return moved; });
    server.route("/catalog", [](const test::HttpRequest&) { return test::HttpResponse::ok(kCatalog, "text/xml"); });
    EXPECT_EQ(http->get(server.url("/old")), kCatalog);
}

TEST_F(CatalogHttpContract, AsksForAFreshCopy) {
    server.route("/catalog", [](const test::HttpRequest&) { return test::HttpResponse::ok(kCatalog, "text/xml"); });
    http->get(server.url("/catalog"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].header("Pragma"), "no-cache");
}

// Called directly, the adapter still reads no local or share file for a catalogue.
TEST_F(CatalogHttpContract, FileAddressesAreNeverRead) {
    test::TempFolder folder;
    const std::string path = folder.writeFile("secret.xml", kCatalog);
    std::string forward = path;
    for (char& c : forward)
        if (c == '\\') c = '/';
    // There are three spellings of the same local file: a file URL, an upper-case scheme with no
    // slashes, and the bare path.
    const std::string urls[] = {
        "file://" + std::string(forward.front() == '/' ? "" : "/") + forward,
        "FILE:" + forward,
        path,
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        try {
            // If get returns at all, the test fails. The body check only reports whether the
            // file's content actually leaked.
            const std::string body = http->get(url);
            EXPECT_EQ(body.find("<catalog>"), std::string::npos) << "the file was read";
            ADD_FAILURE() << "expected a raised failure";
        } catch (const ComError& e) {
            // The test takes a set top bit in the code as the mark of a failure code.
            EXPECT_NE(e.code() & 0x80000000u, 0u) << e.what();
        }
    }
    // None of the file addresses may turn into a request to the local server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CatalogHttpContract, UnreachableServerRaisesAFailureCode) {
    // unusedPort supplies a port with no listener, so the connection is refused rather than
    // answered.
    const std::string url = "http://127.0.0.1:" + std::to_string(test::TestHttpServer::unusedPort()) + "/catalog";
    try {
        http->get(url);
        FAIL() << "expected a raised failure";
    } catch (const ComError& e) {
        EXPECT_NE(e.code() & 0x80000000u, 0u) << e.what();
    }
}

}  // namespace
}  // namespace zu
