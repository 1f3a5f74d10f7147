// The Download phase against a local HTTP server through the side's download adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "support/PhaseFixture.h"
#include "update/HttpDownloader.h"

namespace zu::test {
namespace {

// Adds nothing to PhaseFixture; each test uses its server, job, sink, setups, clock and helpers
// such as addSetup, localPath and contents.
class DownloadPhase : public PhaseFixture {};

// The content depends on position: byte i is 'a' + i % 23, so the letters run 'a' to 'w' and start
// again, e.g. bytes(25) ends "wab". A dropped or misplaced block therefore changes the string.
std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

TEST_F(DownloadPhase, DownloadsEveryFileInOrderIntoItsLocalPath) {
    const std::string big = bytes(10000);
    // Both items share one path, so the handler tells them apart by the query: any target
    // containing "a.msp" gets the 10000-byte body and anything else gets "tiny". requests[0] then
    // shows which file was asked for first.
    server.route("/dl", [&](const HttpRequest& r) {
        return HttpResponse::ok(r.target.find("a.msp") != std::string::npos ? big : std::string("tiny"));
    });
    // The third argument is the size in Kb, as sizeKb is set for the items built by hand below.
    // The query, with its extra parameter, must reach the server unchanged (see the target check
    // below).
    addSetup("a.msp", server.url("/dl?f=a.msp&codProduto=77"), 10);
    addSetup("b.msi", server.url("/dl?f=b.msi&codProduto=77"), 1);

    ASSERT_TRUE(DownloadAll(job, sink, services()));

    EXPECT_EQ(contents(localPath("a.msp")), big);
    EXPECT_EQ(contents(localPath("b.msi")), "tiny");
    // After a success no partial file is left beside the finished one.
    EXPECT_FALSE(exists(HttpDownloader::partialPath(localPath("a.msp"))));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/dl?f=a.msp&codProduto=77");
    // The sink records each call as text, in order. It starts with the title, then control 201
    // with 5, then a step text that counts files from 1. The last call clears the title.
    EXPECT_EQ(sink.calls.front(),
              "SetTitle(A transferir as actualizações que vão ser instaladas no computador. Por favor aguarde.)");
    EXPECT_EQ(sink.calls[1], "ShowControl(201,5)");
    EXPECT_EQ(sink.calls[2], "SetStepText(A receber ficheiro (1 de 2)...)");
    EXPECT_EQ(sink.calls.back(), "SetTitle()");
    EXPECT_EQ(sink.status, "Download concluído.");
    // The bar starts at 0 and its last report before Complete is the whole file (9 Kb).
    EXPECT_EQ(sink.positions.front(), 0);
    // Finds the first of the two Complete() calls. The reverse iterator built from it starts at
    // the call just before it, so the search walks back to the latest SetPosition of the first
    // file. 10000 bytes / 1024 truncates to 9.
    const auto complete = std::find(sink.calls.begin(), sink.calls.end(), "Complete()");
    const auto lastPosition = std::find_if(std::make_reverse_iterator(complete), sink.calls.rend(),
                                           [](const std::string& call) { return call.rfind("SetPosition", 0) == 0; });
    ASSERT_NE(lastPosition, sink.calls.rend());
    EXPECT_EQ(*lastPosition, "SetPosition(9,1)");
    // There are exactly two Complete() calls for the two items.
    EXPECT_EQ(std::count(sink.calls.begin(), sink.calls.end(), "Complete()"), 2);
}

TEST_F(DownloadPhase, EmptyListChangesNothingAndEmptyBodyGivesEmptyFile) {
    // With an empty list the phase succeeds and makes no sink call at all, not even the title.
    job.setupItems = &setups;
    EXPECT_TRUE(DownloadAll(job, sink, services()));
    EXPECT_TRUE(sink.calls.empty());

    server.route("/empty", [](const HttpRequest&) { return HttpResponse::ok(""); });
    // A size of 0 and an empty body still count as a success, and a zero-byte file is put in
    // place.
    addSetup("e.msi", server.url("/empty"), 0);
    EXPECT_TRUE(DownloadAll(job, sink, services()));
    EXPECT_TRUE(exists(localPath("e.msi")));
    EXPECT_EQ(contents(localPath("e.msi")), "");
}

// Each case holds one scripted server answer and the expected start of the reason text.
struct FailureCase {
    const char* name;
    std::function<HttpResponse()> answer;  // null: nothing listens
    std::string statusStart;               // start of the text shown before "Instalação não efectuada."
};

TEST_F(DownloadPhase, FailedTransfersEndThePhaseWithoutLeavingAFile) {
    const std::string body = bytes(9000);
    const FailureCase cases[] = {
        {"not found", [] { return HttpResponse::notFound(); }, "Erro HTTP 404"},
        {"server error",
         [] {
             HttpResponse r = HttpResponse::ok("oops");
             r.status = 500;
             r.reason = "Internal Server Error";
             return r;
         },
         "Erro HTTP 500"},
        {"dropped mid-body",
         [&] {
             HttpResponse r = HttpResponse::ok(body);
             // The server closes the connection after 5000 of the 9000 bytes. The empty
             // statusStart matches any start, so this case only needs a reason that is not empty.
             r.closeAfterBodyBytes = 5000;
             return r;
         },
         ""},
        {"stalled",
         [&] {
             HttpResponse r = HttpResponse::ok(body);
             // The server waits 4000 ms before sending the body; the reason must begin with the
             // timeout text.
             r.stallMsBeforeBody = 4000;
             return r;
         },
         "A ligação ao servidor excedeu o tempo de espera."},
        {"unreachable", nullptr, ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, sink and list. These shadow the fixture's members, so no
        // request or call carries over from one case to the next.
        TestHttpServer server;
        RecordingSink sink;
        SetupItemList setups;
        // job belongs to the fixture and keeps its pointer, so it must be pointed at this case's
        // list each time.
        job.setupItems = &setups;
        if (c.answer) server.route("/f", [&](const HttpRequest&) { return c.answer(); });
        const std::string base =
            c.answer ? server.url("") : "http://127.0.0.1:" + std::to_string(TestHttpServer::unusedPort());
        // There are two items, so the check below can show that a failure on the first ends the
        // phase before the second is requested.
        for (const char* name : {"one.msi", "two.msi"}) {
            auto item = std::make_unique<SetupItem>();
            item->fileName = name;
            item->localPath = localPath(name);
            item->url = base + "/f/" + name;
            item->sizeKb = 9;
            setups.append(std::move(item));
        }

        EXPECT_FALSE(DownloadAll(job, sink, services()));

        ASSERT_GE(sink.statusTexts.size(), 2u);
        EXPECT_EQ(sink.statusTexts.back(), "Instalação não efectuada.");
        // The text shown just before "Instalação não efectuada." is taken as the failure's reason.
        const std::string reason = sink.statusTexts[sink.statusTexts.size() - 2];
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason.rfind(c.statusStart, 0), 0u) << reason;
        EXPECT_FALSE(exists(localPath("one.msi")));
        EXPECT_FALSE(exists(HttpDownloader::partialPath(localPath("one.msi"))));
        for (const HttpRequest& r : server.requests())  // the second file is never asked for
            EXPECT_EQ(r.target.find("two.msi"), std::string::npos);
        // After a failure the title is left set, unlike the success path, which ends with
        // SetTitle().
        EXPECT_EQ(sink.title, "A transferir as actualizações que vão ser instaladas no computador. Por favor aguarde.");
    }
}

TEST_F(DownloadPhase, ShortBodyIsAFailedDownload) {
    server.route("/short", [](const HttpRequest&) {
        HttpResponse r = HttpResponse::ok("only this");
        // The server declares 100 bytes but sends only the 9 of "only this". The body falls short
        // of its length, so the download fails and no file is made.
        r.declaredLength = 100;
        return r;
    });
    addSetup("s.msi", server.url("/short"), 1);
    EXPECT_FALSE(DownloadAll(job, sink, services()));
    ASSERT_GE(sink.statusTexts.size(), 2u);
    EXPECT_EQ(sink.statusTexts.back(), "Instalação não efectuada.");
    EXPECT_FALSE(exists(localPath("s.msi")));
}

TEST_F(DownloadPhase, CancelConfirmedBeforeTheRequestSendsNothing) {
    server.route("/c", [](const HttpRequest&) { return HttpResponse::ok(std::string(20000, 'x')); });
    addSetup("c.msi", server.url("/c"), 20);
    // The cancel is confirmed on the first position report. That report comes before the request
    // is sent, so the server sees nothing.
    sink.cancelAfterPositions = 1;  // confirmed while the empty bar is shown
    EXPECT_FALSE(DownloadAll(job, sink, services()));
    EXPECT_EQ(sink.cancelDialogCalls, 1);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(sink.statusTexts.back(), "Instalação não efectuada.");
    EXPECT_FALSE(exists(localPath("c.msi")));
    EXPECT_FALSE(exists(HttpDownloader::partialPath(localPath("c.msi"))));
}

TEST_F(DownloadPhase, CancelWhileTheBodyTricklesInStopsReadingAndRemovesThePartialFile) {
    server.route("/c", [](const HttpRequest&) {
        HttpResponse r = HttpResponse::ok(std::string(200, 'x'));
        r.trickleMsPerByte = 20;  // four seconds of body
        return r;
    });
    addSetup("c.msi", server.url("/c"), 1);
    sink.cancelAfterPositions = 2;  // confirmed at the first paced report
    clock.step = std::chrono::milliseconds(60);  // every read is past the report interval
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(DownloadAll(job, sink, services()));
    // 200 bytes at 20 ms each would take 4 s. Finishing in under 3 s shows that reading stopped
    // once the cancel was confirmed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(sink.cancelDialogCalls, 1);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(exists(localPath("c.msi")));
    EXPECT_FALSE(exists(HttpDownloader::partialPath(localPath("c.msi"))));
}

TEST_F(DownloadPhase, ReplacesAnEarlierFileOnlyOnceTheNewOneIsComplete) {
    // Here a 404 must leave the existing file untouched. The same item is then run again against a
    // working route.
    folder.writeFile("r.msi", "old content");
    server.route("/r", [](const HttpRequest&) { return HttpResponse::notFound(); });
    addSetup("r.msi", server.url("/r"), 1);
    EXPECT_FALSE(DownloadAll(job, sink, services()));
    EXPECT_EQ(contents(localPath("r.msi")), "old content");

    // Routing the same path again replaces the handler; the setup list from the failed run is
    // reused.
    server.route("/r", [](const HttpRequest&) { return HttpResponse::ok("new"); });
    EXPECT_TRUE(DownloadAll(job, sink, services()));
    EXPECT_EQ(contents(localPath("r.msi")), "new");
}

}  // namespace
}  // namespace zu::test
