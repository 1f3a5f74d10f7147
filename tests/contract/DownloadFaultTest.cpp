// Downloads against a server that misbehaves: stalls, drops, trickles, lies about lengths,
// redirects, asks for ranges and credentials. Every case ends with the right outcome, in
// bounded time, and never leaves a partial file under the final name.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>

#include "common/Digest.h"
#include "support/PhaseFixture.h"
#include "update/HttpDownloader.h"

namespace zu::test {
namespace {

constexpr const char* kEtag = "\"v1\"";
// Half of this is 100000, which is where most cut and stall cases break the body.
constexpr std::size_t kSize = 200000;

// The content is deterministic: byte i is seed + i % 23. Seed 'a' cycles through "a" to "w".
// Another seed gives different content of the same length, which the changed-file, wrong-digest
// and blank-text cases rely on.
std::string pattern(std::size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
    return s;
}

class DownloadFaults : public PhaseFixture {
protected:
    std::string sha256Of(const std::string& data) {
        auto hash = digests->sha256();
        hash->update(data.data(), data.size());
        return hash->finishHex();
    }
    double secondsSince(std::chrono::steady_clock::time_point start) const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The text shown just before "Instalação não efectuada.", or "" when none.
    std::string failureReason() const {
        const auto& texts = sink.statusTexts;
        return texts.size() >= 2 && texts.back() == "Instalação não efectuada." ? texts[texts.size() - 2] : "";
    }
};

// Each field defaults to a plain success: the whole pattern body, no size promise, no digest, one
// expected request list to fill in, and a progress bar that only moves forward.
struct FaultCase {
    const char* name = "";
    // Answers the `index`-th request (0 first) for the file.
    std::function<HttpResponse(const HttpRequest&, int index, const std::string& body)> answer = {};
    bool succeeds = true;
    std::string failureStart = {};              // the start of the reason shown ("": any text)
    bool refused = false;  // failed for what the catalogue promised: explained in a box
    std::vector<std::string> rangesAsked = {};  // the Range header of each request, in order
    // A stack that reads in blocks may hold bytes that had come when the stall began: the
    // resumed request may then start before the cut (never after it).
    bool resumeMayStartEarlier = false;
    bool amountsContinue = true;           // the bar never moves back
    std::string body = pattern(kSize);
    // -1 leaves the setup's size at -1. The size cases set it to the size the catalogue promises.
    std::int64_t bytes = -1;
    bool sha256 = false;  // promise the body's digest
};

// The response is taken by value, so the caller's response is unchanged and each answer carries
// its own cut.
HttpResponse cutAt(HttpResponse r, std::size_t bytes) {
    r.closeAfterBodyBytes = bytes;
    return r;
}

TEST_F(DownloadFaults, EveryFaultEndsRightWithoutAPartialFile) {
    // For kSize 200000 this gives "bytes=100000-".
    const std::string half = "bytes=" + std::to_string(kSize / 2) + "-";
    const std::vector<FaultCase> cases = {
        {.name = "cut at half, finished with one Range request",
         .answer = [](const HttpRequest& r, int i, const std::string& body) {
             // The first request is cut at half. The second, asking for a range with If-Range,
             // gets the remaining part under the same ETag, so the file is completed from the kept
             // half.
             const HttpResponse answer = HttpResponse::ranged(r, body, kEtag);
             return i == 0 ? cutAt(answer, kSize / 2) : answer;
         },
         .rangesAsked = {"", half},
         .sha256 = true},
        {.name = "cut without a validator starts again from zero",
         .answer = [](const HttpRequest& r, int i, const std::string& body) {
             // With no ETag the downloader has no validator to resume against, so both requests
             // are made without Range and the bar restarts from zero.
             const HttpResponse answer = HttpResponse::ranged(r, body, "");
             return i == 0 ? cutAt(answer, kSize / 2) : answer;
         },
         .rangesAsked = {"", ""},
         .amountsContinue = false,
         .sha256 = true},
        {.name = "a whole answer to a Range request replaces the kept part",
         .answer = [](const HttpRequest&, int i, const std::string& body) {
             // The server ignores Range and sends a whole 200 answer. The downloader must replace
             // the kept half rather than append the full body to it.
             HttpResponse answer = HttpResponse::ok(body);
             answer.headers.emplace_back("ETag", kEtag);
             return i == 0 ? cutAt(answer, kSize / 2) : answer;
         },
         .rangesAsked = {"", half},
         .amountsContinue = false,
         .sha256 = true},
        {.name = "a changed file (If-Range fails) comes whole",
         .answer = [](const HttpRequest& r, int i, const std::string& body) {
             // The first attempt serves other content under "v1", and the second serves the real
             // body under "v2". The If-Range "v1" no longer matches, so the whole file comes back.
             return i == 0 ? cutAt(HttpResponse::ranged(r, pattern(kSize, 'A'), kEtag), kSize / 2)
                           : HttpResponse::ranged(r, body, "\"v2\"");
         },
         .rangesAsked = {"", half},
         .amountsContinue = false,
         .sha256 = true},
        {.name = "stall mid-body, resumed",
         .answer = [](const HttpRequest& r, int i, const std::string& body) {
             HttpResponse answer = HttpResponse::ranged(r, body, kEtag);
             if (i == 0) {
                 // A five-second pause at half must be treated as a stall: the request is dropped
                 // and resumed with a Range request.
                 answer.pauseAfterBodyBytes = kSize / 2;
                 answer.pauseMs = 5000;
             }
             return answer;
         },
         .rangesAsked = {"", half},
         .resumeMayStartEarlier = true},
        {.name = "a trickle that outlasts the idle time-out is never cut off",
         .answer = [](const HttpRequest&, int, const std::string& body) {
             HttpResponse answer = HttpResponse::ok(body);
             // 25 bytes at 100 ms each take about 2.5 s in total, but bytes keep arriving, so the
             // idle time-out must never fire.
             answer.trickleMsPerByte = 100;
             return answer;
         },
         .rangesAsked = {""},
         .body = pattern(25)},
        {.name = "stall before the headers",
         .answer = [](const HttpRequest&, int, const std::string& body) {
             HttpResponse answer = HttpResponse::ok(body);
             // No headers arrive for five seconds, which must end in the time-out reason shown
             // below.
             answer.stallMsBeforeHead = 5000;
             return answer;
         },
         .succeeds = false,
         .failureStart = "A ligação ao servidor excedeu o tempo de espera.",
         .rangesAsked = {""}},
        {.name = "declares more than it ever sends",
         .answer = [](const HttpRequest&, int, const std::string& body) {
             HttpResponse answer = HttpResponse::ok(body);
             // The connection ends 1000 bytes short of the declared length. Four attempts, none
             // with Range, must all fail before the download gives up.
             answer.declaredLength = static_cast<long long>(body.size()) + 1000;
             return answer;
         },
         .succeeds = false,
         .rangesAsked = {"", "", "", ""}},
        {.name = "declares less than the promised size",
         .answer = [](const HttpRequest&, int, const std::string& body) {
             HttpResponse answer = HttpResponse::ok(body);
             // Only 199000 bytes are declared and read. Against the promised 200000, the file is
             // refused with the size message quoted in the case.
             answer.declaredLength = static_cast<long long>(body.size()) - 1000;
             return answer;
         },
         .succeeds = false,
         .failureStart = "O ficheiro recebido não tem o tamanho publicado: 199000 bytes em vez de 200000.",
         .refused = true,
         .rangesAsked = {""},
         .bytes = kSize},
        {.name = "no length declared, fewer bytes than promised",
         .answer = [](const HttpRequest&, int, const std::string& body) {
             HttpResponse answer = HttpResponse::ok(body);
             // With no Content-Length, all 200000 bytes arrive, and they fall one short of the
             // 200001 promised.
             answer.sendContentLength = false;
             return answer;
         },
         .succeeds = false,
         .failureStart = "O ficheiro recebido não tem o tamanho publicado: 200000 bytes em vez de 200001.",
         .refused = true,
         .rangesAsked = {""},
         .bytes = kSize + 1},
        {.name = "content that does not match its digest",
         .answer = [](const HttpRequest&, int, const std::string&) { return HttpResponse::ok(pattern(kSize, 'B')); },
         .succeeds = false,
         .failureStart = "O ficheiro recebido não corresponde ao publicado",
         .refused = true,
         .rangesAsked = {""},
         .bytes = kSize,  // the length matches: only the digest tells
         .sha256 = true},
        {.name = "a chain of three redirects",
         .answer = [](const HttpRequest&, int i, const std::string& body) {
             // The hops cover an absolute path, a relative "hop2" resolved against "/f/hop1" to
             // "/f/hop2", and a path with a query. All of them stay under "/f", so this one route
             // answers every hop, and the fourth request gets the body.
             if (i == 0) return HttpResponse::redirect(302, "/f/hop1");
             if (i == 1) return HttpResponse::redirect(301, "hop2");
             if (i == 2) return HttpResponse::redirect(307, "/f/final?x=1");
             return HttpResponse::ok(body);
         },
         .rangesAsked = {"", "", "", ""},
         .bytes = kSize,
         .sha256 = true},
        {.name = "a redirect loop",
         .answer = [](const HttpRequest&, int, const std::string&) { return HttpResponse::redirect(302, "/f/again"); },
         .succeeds = false,
         .failureStart = "Demasiados redireccionamentos",
         .rangesAsked = {"", "", "", "", "", ""}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A local server for each case shadows the fixture's, so the request log and the routes
        // start empty.
        TestHttpServer server;
        sink = RecordingSink();
        boxes.shown.clear();
        setups.clear();
        // A file kept from the previous case would falsify the existence checks.
        files->remove(localPath("pkg.msi"));
        // The counter is atomic because the server may call the handler on its own thread.
        std::atomic<int> index{0};
        server.route("/f", [&](const HttpRequest& r) { return c.answer(r, index++, c.body); });
        // The size in KB is floored: 200000 / 1024 gives 195, and the 25-byte trickle gives 0.
        SetupItem& item = addSetup("pkg.msi", server.url("/f/pkg.msi"), static_cast<int>(c.body.size() / 1024));
        item.bytes = c.bytes;
        if (c.sha256) item.sha256 = sha256Of(c.body);
        const auto start = std::chrono::steady_clock::now();

        const bool done = DownloadAll(job, sink, services());

        // Even the cases with five-second stalls must finish well within 20 s.
        EXPECT_LT(secondsSince(start), 20.0);
        EXPECT_FALSE(exists(HttpDownloader::partialPath(localPath("pkg.msi"))));
        std::vector<std::string> ranges;
        for (const HttpRequest& r : server.requests()) ranges.push_back(r.header("Range"));
        // A resumed Range at or before the cut, for example "bytes=98304-", is rewritten to the
        // expected value. A Range past 100000 still fails the comparison.
        if (c.resumeMayStartEarlier && ranges.size() == 2 && ranges[1].rfind("bytes=", 0) == 0 &&
            std::stoll(ranges[1].substr(6)) <= static_cast<long long>(kSize / 2))
            ranges[1] = c.rangesAsked[1];
        EXPECT_EQ(ranges, c.rangesAsked);
        // A request that resumed with a Range must carry the first answer's ETag as If-Range.
        if (ranges.size() == 2 && !ranges[1].empty()) {
            EXPECT_EQ(server.requests()[1].header("If-Range"), kEtag);
        }
        if (c.succeeds) {
            EXPECT_TRUE(done) << failureReason();
            EXPECT_TRUE(contents(localPath("pkg.msi")) == c.body);
            if (c.amountsContinue) {
                // Only where no restart is expected must the recorded progress positions never
                // decrease.
                EXPECT_TRUE(std::is_sorted(sink.positions.begin(), sink.positions.end()));
            }
        } else {
            EXPECT_FALSE(done);
            EXPECT_FALSE(exists(localPath("pkg.msi")));
            EXPECT_FALSE(failureReason().empty());
            EXPECT_EQ(failureReason().rfind(c.failureStart, 0), 0u) << failureReason();
        }
        if (c.refused) {
            // A refusal for a broken promise shows exactly one box. Its text starts with a fixed
            // sentence naming the file, followed by the same reason as the status line.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text.rfind("Não foi possível fazer a actualização do ProdutoX através do "
                                                "ficheiro pkg.msi. " + c.failureStart, 0), 0u)
                << boxes.shown[0].text;
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
}

TEST_F(DownloadFaults, RefusedAddressesAreNeverAsked) {
    TestHttpServer elsewhere;
    elsewhere.route("/", [](const HttpRequest&) { return HttpResponse::ok("x"); });
    server.route("/away", [&](const HttpRequest&) { return HttpResponse::redirect(302, elsewhere.url("/p.msi")); });
    runFromPage(server.url("/page.html"));
    // Only the server's own origin is allowed. A redirect to `elsewhere`, a file address and a
    // direct address on `elsewhere` must all be refused with the same text.
    policy.settings.allowedOrigins = std::vector<std::string>{server.url("")};
    const std::string refused = "Endereço de transferência não autorizado.";
    for (const std::string& url : {server.url("/away"), std::string("file:///etc/hosts"), elsewhere.url("/p.msi")}) {
        SCOPED_TRACE(url);
        sink = RecordingSink();
        setups.clear();
        addSetup("p.msi", url, 1);
        EXPECT_FALSE(DownloadAll(job, sink, services()));
        EXPECT_EQ(failureReason(), refused);
        EXPECT_FALSE(exists(localPath("p.msi")));
    }
    // `elsewhere` is never contacted, so the redirect target is checked before it is followed.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(DownloadFaults, SetupsWithoutARequiredDigestAreRefusedBeforeAnyRequest) {
    server.route("/", [](const HttpRequest&) { return HttpResponse::ok("data"); });
    // With digests required and none promised, the setup must be refused before any request is
    // made.
    policy.settings.requireHashes = true;
    addSetup("unsigned.msi", server.url("/unsigned.msi"), 1);
    EXPECT_FALSE(DownloadAll(job, sink, services()));
    const std::string reason = "A actualização não indica a soma de verificação do ficheiro; a transferência foi recusada.";
    EXPECT_EQ(failureReason(), reason);
    EXPECT_FALSE(exists(localPath("unsigned.msi")));
    EXPECT_TRUE(server.requests().empty());
    // The reason is not lost under the status line's "Instalação não efectuada.".
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Erro");
    EXPECT_EQ(boxes.shown[0].text, "Não foi possível fazer a actualização do ProdutoX através do ficheiro unsigned.msi. " +
                                       reason + " Para mais informações contacte a Velmora.");

    // Upper-case extensions and digests are fine; with hashes required a promised one passes.
    sink = RecordingSink();
    setups.clear();
    addSetup("PATCH.MSP", server.url("/PATCH.MSP"), 1).sha256 = sha256Of("data");
    // The promised digest is upper-cased, and the download must still pass, so the comparison
    // ignores case.
    for (char& c : setups.at(0).sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(DownloadAll(job, sink, services())) << failureReason();
    EXPECT_EQ(contents(localPath("PATCH.MSP")), "data");
}

// Whatever a setup's name, its file is fetched: which installer call takes it is decided
// when it is installed.
TEST_F(DownloadFaults, EverySetupIsDownloadedWhateverItsName) {
    // Each body names the target it was asked for, so the contents show which request filled which
    // file.
    server.route("/", [](const HttpRequest& r) { return HttpResponse::ok("body of " + r.target); });
    for (const char* name : {"setup.exe", "notes.txt", "setup.MSI"}) addSetup(name, server.url(std::string("/") + name), 1);
    EXPECT_TRUE(DownloadAll(job, sink, services())) << failureReason();
    // All three setups are fetched, "notes.txt" included.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(contents(localPath("setup.exe")), "body of /setup.exe");
    EXPECT_EQ(contents(localPath("setup.MSI")), "body of /setup.MSI");
}

TEST_F(DownloadFaults, RequestsCarryTheModuleNameAsAgent) {
    server.route("/", [](const HttpRequest&) { return HttpResponse::ok("data"); });
    addSetup("a.msi", server.url("/a.msi"), 1);
    ASSERT_TRUE(DownloadAll(job, sink, services()));
    ASSERT_EQ(server.requests().size(), 1u);
    // The User-Agent must equal the side's module name.
    EXPECT_EQ(server.requests()[0].header("User-Agent"), sideAgentName());
}

// A module whose string table lacks a text must still refuse: the decision is never
// read from the text shown.
TEST_F(DownloadFaults, MissingTextsNeverTurnARefusalIntoSuccess) {
    // Every text id loads as empty, so no status or box text can carry the outcome.
    struct BlankStrings final : Strings {
        std::string load(int) const override { return {}; }
    } blank;
    server.route("/", [](const HttpRequest&) { return HttpResponse::ok(pattern(1000, 'B')); });
    const struct {
        const char* name;
        const char* file;
        bool promiseDigest;
        bool promiseSize;
    } cases[] = {{"a digest that does not match", "pkg.msi", true, false},
                 {"a size that does not match", "pkg.msi", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink = RecordingSink();
        setups.clear();
        SetupItem& item = addSetup(c.file, server.url(std::string("/") + c.file), 1);
        // The digest promised is that of the 'a' pattern while the server sends the 'B' one. In
        // the other case, 999 bytes are promised against 1000 served.
        if (c.promiseDigest) item.sha256 = sha256Of(pattern(1000));
        if (c.promiseSize) item.bytes = 999;
        PhaseServices s = services();
        // The same services are copied, with only the string table replaced.
        const PhaseServices blankTexts{blank,  s.files,   s.installer,  s.download, s.upload, s.uuids, s.boxes,
                                       s.restarter, s.gate, s.digests, s.signatures, s.trust,  s.clock};

        EXPECT_FALSE(DownloadAll(job, sink, blankTexts));
        EXPECT_FALSE(exists(localPath(c.file)));
    }
}

// A proxy that wants Basic credentials: the user is asked once and the request resent.
TEST_F(DownloadFaults, ProxyCredentialsAreAskedOnceAndADeclinedPromptFails) {
    TestHttpServer proxy;
    proxy.route("http://", [](const HttpRequest& r) {
        // Only this exact Proxy-Authorization value passes. Any other request gets a 407 with a
        // Basic challenge.
        if (r.header("Proxy-Authorization") == "Basic YW5hOnNlZ3JlZG8=") return HttpResponse::ok("via proxy");
        HttpResponse answer;
        answer.status = 407;
        answer.reason = "Proxy Authentication Required";
        answer.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"zelto\"");
        answer.body = "denied";
        return answer;
    });
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answered" : "declined");
        int prompts = 0;
        // The client goes through the proxy with a prompt that counts its calls and must be asked
        // for proxy credentials. A declined prompt returns nullopt. The last argument is a 1.5 s
        // time limit.
        auto client = makeSideDownloadClientVia(
            "127.0.0.1:" + std::to_string(proxy.port()),
            [&](bool forProxy) -> PromptAnswer {
                ++prompts;
                EXPECT_TRUE(forProxy);
                if (!answers) return std::nullopt;
                return std::make_pair(std::string("ana"), std::string("segredo"));
            },
            std::chrono::milliseconds(1500));
        // A null client means this side cannot take a scripted prompt, so the test is skipped.
        if (!client) GTEST_SKIP() << "this side's credential prompt is the platform's own dialog";
        download = std::move(client);
        sink = RecordingSink();
        setups.clear();
        // Nothing listens on the target port, so the file can only arrive through the proxy.
        addSetup("p.msi", "http://127.0.0.1:" + std::to_string(TestHttpServer::unusedPort()) + "/p.msi", 1);
        EXPECT_EQ(DownloadAll(job, sink, services()), answers);
        // Both answering and declining must produce exactly one prompt, never a repeated one.
        EXPECT_EQ(prompts, 1);
        if (answers) {
            EXPECT_EQ(contents(localPath("p.msi")), "via proxy");
        } else {
            EXPECT_EQ(failureReason(), "Autenticação cancelada: o ficheiro não foi transferido.");
        }
        EXPECT_FALSE(exists(HttpDownloader::partialPath(localPath("p.msi"))));
    }
}

}  // namespace
}  // namespace zu::test
