// The Upload phase against a local HTTP server through the side's upload adapter: the
// request and body byte for byte, failures, cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

#include "support/PhaseFixture.h"
#include "update/HttpUploader.h"

namespace zu::test {
namespace {

// Each test puts upload items in the fixture's list, runs UploadAll over the job, and then checks
// three things: what the local server received, what the progress sink recorded, and which message
// boxes were shown.
class UploadPhase : public PhaseFixture {
protected:
    // Adds one heap-allocated item and points the job at the fixture's list again, so a test can
    // call it before every UploadAll. The returned reference points into the owned item, so it is
    // usable only while the list still holds it; UploadAll removes every item it has tried.
    UploadItem& addUpload(const std::string& path, int sizeKb, const std::string& target) {
        auto item = std::make_unique<UploadItem>();
        item->localPath = path;
        item->sizeKb = sizeKb;
        item->targetUrl = target;
        UploadItem& ref = *item;
        uploads.append(std::move(item));
        job.uploadItems = &uploads;
        return ref;
    }
    // Builds the exact body expected on the wire: the file part with the path as filename, the
    // data, a fixed TargetURL field, and the closing boundary. With a 36-character boundary, the
    // headers before the data take 140 bytes plus the name, and everything after the data takes
    // 147 bytes.
    static std::string wireBody(const std::string& boundary, const std::string& name, const std::string& data) {
        return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" + name + "\"\r\n" +
               "Content-Type: application/octet-stream\r\n\r\n" + data + "\r\n" + "--" + boundary + "\r\n" +
               "Content-Disposition: form-data; name=\"TargetURL\"\r\n\r\nteste.txt\r\n" + "--" + boundary + "--\r\n";
    }
};

// Because 7 is odd, i * 7 % 256 passes through all 256 byte values in each run of 256. The body
// therefore carries zero bytes and high bytes, and any shifted or lost byte breaks the comparison.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 256);
    return s;
}

TEST_F(UploadPhase, SendsTheFileAsMultipartPostByteForByte) {
    server.route("/up.asp", [](const HttpRequest&) { return HttpResponse::ok("ok"); });
    const std::string data = pattern(10000);
    const std::string path = folder.writeFile("dados.bin", data);
    addUpload(path, 10, server.url("/up.asp?codProduto=77"));

    ASSERT_TRUE(UploadAll(job, sink, services()));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const HttpRequest& r = requests[0];
    // The boundary is written out in full, so the header and the body are checked against a
    // literal value rather than against what the uploader produced.
    const std::string boundary = "00000000-0000-0000-0000-000000000001";
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.target, "/up.asp?codProduto=77");
    EXPECT_EQ(r.header("Content-Type"), "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(r.header("User-Agent"), "FileUpload");
    // The length is 140 bytes before the data, plus the path as filename, plus the data, plus 147
    // bytes after it. For a 10000-byte file and path p that comes to 287 + p.size() + 10000.
    EXPECT_EQ(r.header("Content-Length"), std::to_string(287 + path.size() + data.size()));
    EXPECT_EQ(r.body, wireBody(boundary, path, data));
    // The item declares 10 KB and all 10000 bytes fit in one block, so the sink sees 0 at the
    // start and the declared size once.
    EXPECT_EQ(sink.positions, (std::vector<int>{0, 10}));  // one block: shown at its end
    EXPECT_EQ(sink.calls.front(), "SetTitle(A enviar ficheiros. Por favor aguarde.)");
    EXPECT_EQ(sink.calls[2], "SetStepText(A enviar ficheiro (1 de 1)...)");
    EXPECT_EQ(sink.status, "Upload concluído.");
    EXPECT_EQ(sink.title, "");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(uploads.empty());  // a tried item leaves the list
}

TEST_F(UploadPhase, PiecesHaveTheDocumentedLengths) {
    // MakeBoundary runs first because the pieces embed the boundary. The path c:\data\a.txt has 13
    // characters, which are added to the fixed 140.
    HttpUploader uploader(*upload, uuids, *files, boxes, strings);
    uploader.MakeBoundary();
    EXPECT_EQ(uploader.BuildFilePart("c:\\data\\a.txt").size(), 140u + 13u);
    EXPECT_EQ(uploader.BuildTrailer("teste.txt").size(), 147u);
}

TEST_F(UploadPhase, AFailedFileIsReportedAndTheNextIsStillSent) {
    server.route("/up", [](const HttpRequest&) { return HttpResponse::ok(""); });
    // The first item names a file that does not exist. It yields the single error box, yet the
    // second item is still sent, and the overall result is false.
    addUpload(localPath("missing.txt"), 1, server.url("/up"));
    addUpload(folder.writeFile("b.txt", "abc"), 1, server.url("/up"));

    EXPECT_FALSE(UploadAll(job, sink, services()));

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Erro no envio do ficheiro!");
    EXPECT_EQ(boxes.shown[0].caption, "Erro");
    EXPECT_EQ(boxes.shown[0].style, BoxStyle::Ok);
    EXPECT_EQ(server.requests().size(), 1u);
    // The status moves to the failure text and is then cleared.
    EXPECT_EQ(sink.statusTexts, (std::vector<std::string>{"Erro no envio do ficheiro.", ""}));
    EXPECT_EQ(sink.title, "");
    EXPECT_TRUE(uploads.empty());
}

TEST_F(UploadPhase, AnswersOutsideSuccessAndUnreachableServersFail) {
    server.route("/bad", [](const HttpRequest&) {
        HttpResponse r = HttpResponse::ok("no");
        r.status = 500;
        r.reason = "Internal Server Error";
        return r;
    });
    const std::string file = folder.writeFile("f.txt", "abc");
    // These are two different failures: the server answers 500, and nothing listens on the port
    // from unusedPort, so the connection itself fails.
    for (const std::string& url : {server.url("/bad"), "http://127.0.0.1:" + std::to_string(TestHttpServer::unusedPort()) + "/x"}) {
        SCOPED_TRACE(url);
        // Boxes from the previous round are cleared so that back() belongs to this URL.
        boxes.shown.clear();
        addUpload(file, 1, url);
        EXPECT_FALSE(UploadAll(job, sink, services()));
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, "Erro no envio do ficheiro!");
        EXPECT_EQ(sink.status, "Erro no envio do ficheiro.");
    }
}

TEST_F(UploadPhase, UnusableAddressesFailWithoutARequest) {
    const std::string file = folder.writeFile("f.txt", "abc");
    // These are four addresses refused before any connection: a scheme other than http, the
    // server's url with an empty path, an address with no scheme, and a port above 65535.
    for (const std::string& url : {std::string("ftp://127.0.0.1/x"), server.url(""), std::string("127.0.0.1/up"),
                                   std::string("http://127.0.0.1:99999/x")}) {
        SCOPED_TRACE(url);
        addUpload(file, 1, url);
        EXPECT_FALSE(UploadAll(job, sink, services()));
    }
    // No request reached the server, and each of the four uploads showed one box.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(boxes.shown.size(), 4u);
}

TEST_F(UploadPhase, FilesOfSeveralBlocksArriveWhole) {
    server.route("/up", [](const HttpRequest&) { return HttpResponse::ok("ok"); });
    // The sizes sit around the 65536-byte block: exactly one block, one byte into a second block,
    // and three blocks plus a 123-byte remainder.
    for (std::size_t size : {std::size_t{65536}, std::size_t{65537}, std::size_t{3 * 65536 + 123}}) {
        SCOPED_TRACE(size);
        const std::string data = pattern(size);
        const std::string path = folder.writeFile("f" + std::to_string(size) + ".bin", data);
        // size / 1024 + 1 gives 65 for both 65536 and 65537, and 193 for 196731. The last position
        // shown must equal this declared size.
        const int sizeKb = static_cast<int>(size / 1024 + 1);
        addUpload(path, sizeKb, server.url("/up"));
        ASSERT_TRUE(UploadAll(job, sink, services()));
        const HttpRequest r = server.requests().back();
        // The boundary is compared against the last identifier handed out by uuids.
        EXPECT_EQ(r.body, wireBody(uuids.last(), path, data));
        EXPECT_EQ(sink.positions.back(), sizeKb);
    }
}

TEST_F(UploadPhase, ConfirmedCancelAbandonsTheUploadAndTriesNoFurtherFile) {
    server.route("/up", [](const HttpRequest&) { return HttpResponse::ok(""); });
    struct Case {
        const char* name;
        int cancelAtPosition;  // the SetPosition call during which the user confirms
        std::vector<int> positions;
    };
    // The first case confirms on the first SetPosition, at 0, before any data has gone out. The
    // second confirms on the next SetPosition, after one block has been shown at 65.
    const Case cases[] = {
        {"before the first byte", 1, {0}},
        {"after the first block", 2, {0, 65}},
    };
    clock.step = std::chrono::milliseconds(60);  // every block is shown
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh sink and fresh boxes so its counts start at zero. The boxes reach
        // UploadAll through a rebuilt PhaseServices, because services() carries the fixture's own
        // boxes.
        RecordingSink sink;
        RecordingBoxes boxes;
        sink.cancelAfterPositions = c.cancelAtPosition;
        // a.bin spans four blocks, which leaves room to cancel in the middle of the file. b.bin
        // comes after it to show that no further item is tried.
        addUpload(folder.writeFile("a.bin", pattern(4 * 65536)), 257, server.url("/up"));
        addUpload(folder.writeFile("b.bin", pattern(1000)), 1, server.url("/up"));
        PhaseServices s = services();
        PhaseServices withBoxes{s.strings, s.files, s.installer, s.download, s.upload, s.uuids, boxes, s.restarter,
                                s.gate, s.digests, s.signatures, s.trust, s.clock};

        EXPECT_FALSE(UploadAll(job, sink, withBoxes));

        // The cancel dialog is asked exactly once, and the abandoned file ends with the failure
        // status and a single box.
        EXPECT_EQ(sink.cancelDialogCalls, 1);
        EXPECT_EQ(sink.positions, c.positions);
        EXPECT_EQ(sink.status, "Erro no envio do ficheiro.");
        EXPECT_EQ(boxes.shown.size(), 1u);
        ASSERT_EQ(uploads.size(), 1u);  // b.bin was not tried: it stays for a later run
        EXPECT_EQ(uploads.at(0).localPath, localPath("b.bin"));
        // The list is emptied so the next case starts with only its own two items.
        uploads.clear();
    }
    // Nothing complete ever reached the server (a request cut by the cancel may have begun).
    for (const HttpRequest& request : server.requests())
        EXPECT_LT(request.body.size(), std::stoull(request.header("Content-Length")));
}

TEST_F(UploadPhase, AddressesTheGateRefusesGetNoRequest) {
    server.route("/up", [](const HttpRequest&) { return HttpResponse::ok(""); });
    const std::string file = folder.writeFile("f.txt", "abc");
    // Only one https origin is listed and the run starts from a page on it. The target is the
    // local plain-http server, which is not on the list.
    policy.settings.allowedOrigins = std::vector<std::string>{"https://portal.example"};
    runFromPage("https://portal.example/visita");
    addUpload(file, 1, server.url("/up"));  // plain http, and not on the list
    EXPECT_FALSE(UploadAll(job, sink, services()));
    EXPECT_EQ(sink.status, "Erro no envio do ficheiro.");
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(server.requests().empty());

    // The same upload from a page whose origin is listed goes out.
    const std::string origin = server.url("");
    // Listing the local server's own origin, and running from a page there, lets the same target
    // through.
    policy.settings.allowedOrigins = std::vector<std::string>{origin};
    runFromPage(origin + "/visita");
    addUpload(file, 1, server.url("/up"));
    EXPECT_TRUE(UploadAll(job, sink, services()));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UploadPhase, AFileBeyondFourGigabytesIsRefusedNotCut) {
    const std::string path = folder.writeFile("grande.bin", "x");
    std::string onDisk = path;  // the side's own syntax for the standard library
#ifndef _WIN32
    // Outside Windows the path holds backslashes, which the filesystem library would not treat as
    // separators.
    std::replace(onDisk.begin(), onDisk.end(), '\\', '/');
#endif
    // Sparse: no disk space is used for the hole.
    std::filesystem::resize_file(std::filesystem::path(onDisk), (std::uint64_t{1} << 32) + 10);
    server.route("/up", [](const HttpRequest&) { return HttpResponse::ok(""); });
    // 4194305 is 2^32 / 1024 + 1, the declared size in KB.
    addUpload(path, 4194305, server.url("/up"));

    EXPECT_FALSE(UploadAll(job, sink, services()));

    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(sink.status, "Erro no envio do ficheiro.");
}

// Answers to credential questions, scripted.
struct ScriptedPrompt final : CredentialPrompt {
    // This is returned for every question; left empty, it acts as the user declining.
    std::optional<Credentials> answer;
    // Each asker is recorded in order, so the test can count how often credentials were asked for.
    std::vector<CredentialAsker> asked;
    std::optional<Credentials> ask(CredentialAsker asker, const std::string&) override {
        asked.push_back(asker);
        return answer;
    }
};

TEST_F(UploadPhase, ServerFaultsFailTheFileOrAreOvercome) {
    const std::string kAuth = "Basic YW5hOnNlZ3JlZG8=";  // ana:segredo
    const std::string kDeclined = "Envio do ficheiro cancelado: não foram indicadas as credenciais de acesso.";
    // Builds a challenge: 401 with WWW-Authenticate for the server, or 407 with Proxy-Authenticate
    // for a proxy, each offering Basic.
    auto challenge = [](int status, const char* header) {
        HttpResponse r = HttpResponse::ok("");
        r.status = status;
        r.reason = status == 401 ? "Unauthorized" : "Proxy Authentication Required";
        r.headers.push_back({header, "Basic realm=\"zu\""});
        return r;
    };
    using Answer = std::function<HttpResponse(const HttpRequest&, int)>;  // request, its number (0-based)
    // answeredRequests is the number of requests the server saw, boxes lists the box texts in
    // order, and status is the last status text.
    struct Case {
        const char* name;
        bool viaProxy;
        Answer answer;
        bool userAnswers;
        bool sent;
        std::size_t answeredRequests;
        std::vector<std::string> boxes;
        std::string status;
    };
    const std::string sendFailed = "Erro a fazer upload.", fileFailed = "Erro no envio do ficheiro!";
    // A dropped connection is tried once more, so two requests arrive. A redirect is not followed,
    // because /moved never adds a request. A challenge leads to one prompt and, if answered, one
    // further request.
    const Case cases[] = {
        {"drops the connection", false,
         [](const HttpRequest&, int) {
             HttpResponse r;
             r.dropWithoutAnswer = true;
             return r;
         },
         false, false, 2, {sendFailed, fileFailed}, "Erro no envio do ficheiro."},
        {"drops once, then takes it", false,
         [](const HttpRequest&, int n) {
             HttpResponse r = HttpResponse::ok("");
             r.dropWithoutAnswer = n == 0;
             return r;
         },
         false, true, 2, {}, "Upload concluído."},
        {"redirects", false,
         [](const HttpRequest&, int) {
             HttpResponse r = HttpResponse::ok("");
             r.status = 302;
             r.reason = "Found";
             r.headers.push_back({"Location", "/moved"});
             return r;
         },
         false, false, 1, {sendFailed, fileFailed}, "Erro no envio do ficheiro."},
        {"fails inside", false,
         [](const HttpRequest&, int) {
             HttpResponse r = HttpResponse::ok("");
             r.status = 500;
             r.reason = "Internal Server Error";
             return r;
         },
         false, false, 1, {sendFailed, fileFailed}, "Erro no envio do ficheiro."},
        {"401, the user answers", false,
         [&](const HttpRequest& r, int) {
             return r.header("Authorization") == kAuth ? HttpResponse::ok("") : challenge(401, "WWW-Authenticate");
         },
         true, true, 2, {}, "Upload concluído."},
        {"401, the user declines", false,
         [&](const HttpRequest&, int) { return challenge(401, "WWW-Authenticate"); }, false, false, 1, {fileFailed},
         kDeclined},
        {"407, the user answers", true,
         [&](const HttpRequest& r, int) {
             return r.header("Proxy-Authorization") == kAuth ? HttpResponse::ok("")
                                                              : challenge(407, "Proxy-Authenticate");
         },
         true, true, 2, {}, "Upload concluído."},
        {"407, the user declines", true,
         [&](const HttpRequest&, int) { return challenge(407, "Proxy-Authenticate"); }, false, false, 1, {fileFailed},
         kDeclined},
    };
    const std::string data = pattern(70000);
    const std::string file = folder.writeFile("f.bin", data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that need credentials or a proxy run only where the side's upload client
        // authenticates, and are skipped elsewhere.
        if ((c.userAnswers || c.viaProxy) && !sideAuthenticatesUploads()) continue;
        TestHttpServer web;
        std::atomic<int> count{0};
        // Through the proxy, the request target is the absolute URL on a .invalid host that cannot
        // resolve, so only the local server acting as proxy can answer. The route is therefore
        // keyed on that absolute form.
        const std::string prefix = c.viaProxy ? "http://zu-upload.invalid/up" : "/up";
        // count++ numbers requests from 0, which lets one case drop only the first request.
        web.route(prefix, [&](const HttpRequest& r) { return c.answer(r, count++); });
        web.route("/moved", [](const HttpRequest&) { return HttpResponse::ok(""); });
        ScriptedPrompt prompt;
        if (c.userAnswers) prompt.answer = Credentials{"ana", "segredo"};
        // Each case gets a fresh client with a 1.5 s timeout and the scripted prompt. It also gets
        // a proxy address, but only in the proxy cases.
        upload = makeSideUploadClient(std::chrono::milliseconds(1500), prompt,
                                      c.viaProxy ? "127.0.0.1:" + std::to_string(web.port()) : "");
        RecordingSink sink;
        RecordingBoxes boxes;
        PhaseServices s = services();
        PhaseServices withBoxes{s.strings, s.files, s.installer, s.download, s.upload, s.uuids, boxes, s.restarter,
                                s.gate, s.digests, s.signatures, s.trust, s.clock};
        // In the proxy cases the item's target is the absolute URL itself, not a server URL.
        addUpload(file, 69, c.viaProxy ? prefix : web.url(prefix));

        EXPECT_EQ(UploadAll(job, sink, withBoxes), c.sent);

        const auto requests = web.requests();
        EXPECT_EQ(requests.size(), c.answeredRequests);
        for (const HttpRequest& r : requests) {
            EXPECT_EQ(r.method, "POST");
            // Every attempt, retries included, must carry the whole body under the same boundary.
            EXPECT_EQ(r.body, wireBody(uuids.last(), file, data));  // every attempt whole
        }
        std::vector<std::string> shown;
        for (const auto& box : boxes.shown) shown.push_back(box.text);
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(sink.status, c.status);
        // The prompt is asked exactly once in the credential cases, whether answered or declined,
        // and never otherwise.
        EXPECT_EQ(prompt.asked.size(), c.status == kDeclined || c.userAnswers ? 1u : 0u);
    }
}

}  // namespace
}  // namespace zu::test
