// Addresses written to confuse a second parser: the host and port the gate is asked about
// are the ones every transfer connects to, on the side's real adapters. The page's origin
// (the good server) is the only one on the list; the other server must never be asked.
#include <gtest/gtest.h>

#include "catalog/CatalogFetch.h"
#include "fakes/MemoryDiagnosticLog.h"
#include "support/PhaseFixture.h"

namespace zu::test {
namespace {

class ConfusingAddress : public PhaseFixture {
protected:
    TestHttpServer evil;
    std::unique_ptr<Locale> locale = makeSideLocale();

    void SetUp() override {
        server.route("/", [](const HttpRequest&) { return HttpResponse::ok("good"); });
        evil.route("/", [](const HttpRequest&) { return HttpResponse::ok("evil"); });
        runFromPage(server.url("/page.html"));
        policy.settings.allowedOrigins = std::vector<std::string>{origin(server)};
    }
    static std::string origin(const TestHttpServer& s) {
        const std::string root = s.url("/");
        return root.substr(0, root.size() - 1);
    }
    struct Case {
        std::string url;
        std::string target;  // what the good server is asked for; "": nobody is asked
        bool uploads;        // an upload needs a "/" after the host
    };
    // The addresses, with the good server's and the evil one's "host:port" filled in.
    std::vector<Case> cases() const {
        const std::string good = origin(server).substr(7), bad = origin(evil).substr(7);
        return {
            {"http://" + good + "#@" + bad + "/evil?x", "/", false},
            {"http://" + good + "?@" + bad + "/", "/?@" + bad + "/", false},
            {"http://" + bad + "@" + good + "/x", "/x", true},  // user info "host", password "port"
            {"http://" + good + "\\@" + bad + "/", "/@" + bad + "/", true},
            {"http://ana:p%20a/s?s#w@" + good + "/y", "", false},  // the authority ends at the first "/"
            {"http://ana:pa ss@" + good + "/z", "/z", true},
        };
    }
};

TEST_F(ConfusingAddress, DownloadsGoWhereTheGateLookedAndTheLogKeepsNoPassword) {
    MemoryDiagnosticLog log;
    PhaseServices logged = services();
    logged.diagnostics = Diagnostics(&log);
    for (const auto& [url, target, uploads] : cases()) {
        SCOPED_TRACE(url);
        setups.clear();
        sink = RecordingSink();
        const std::size_t before = server.requests().size();
        addSetup("a.msi", url, 1);
        const bool done = DownloadAll(job, sink, logged);
        EXPECT_EQ(done, !target.empty());
        if (!target.empty()) {
            ASSERT_EQ(server.requests().size(), before + 1);
            EXPECT_EQ(server.requests().back().target, target);
        }
    }
    EXPECT_TRUE(evil.requests().empty());
    for (const char* secret : {"pa ss", "pa%20ss", "p%20a/s", "s#w"}) EXPECT_FALSE(log.mentions(secret)) << secret;
}

TEST_F(ConfusingAddress, CataloguesGoWhereTheGateLooked) {
    CatalogFetch fetch(*download, *locale, *gate);
    for (const auto& [url, target, uploads] : cases()) {
        SCOPED_TRACE(url);
        const std::size_t before = server.requests().size();
        try {
            EXPECT_EQ(fetch.text(url, 1024), "good");
            EXPECT_FALSE(target.empty());
            ASSERT_EQ(server.requests().size(), before + 1);
            EXPECT_EQ(server.requests().back().target, target);
        } catch (const ComError& e) {
            EXPECT_TRUE(target.empty()) << hexCode(e.code());
        }
    }
    EXPECT_TRUE(evil.requests().empty());
}

TEST_F(ConfusingAddress, UploadsGoWhereTheGateLooked) {
    const std::string file = folder.writeFile("dados.txt", "abc");
    for (const auto& [url, target, uploadable] : cases()) {
        SCOPED_TRACE(url);
        uploads.clear();
        auto item = std::make_unique<UploadItem>();
        item->localPath = file;
        item->sizeKb = 1;
        item->targetUrl = url;
        uploads.append(std::move(item));
        job.uploadItems = &uploads;
        const std::size_t before = server.requests().size();
        EXPECT_EQ(UploadAll(job, sink, services()), uploadable);
        if (uploadable) {
            ASSERT_EQ(server.requests().size(), before + 1);
            EXPECT_EQ(server.requests().back().method, "POST");
            EXPECT_EQ(server.requests().back().target, target);
        }
    }
    EXPECT_TRUE(evil.requests().empty());
}

}  // namespace
}  // namespace zu::test
