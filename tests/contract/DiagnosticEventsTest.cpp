// What the phases of a run write to the support log: each request with its answer, the
// verdicts on a downloaded package, never the credentials of an address.
#include <gtest/gtest.h>

#include "fakes/MemoryDiagnosticLog.h"
#include "support/PhaseFixture.h"

namespace zu::test {
namespace {

// The fixture sends diagnostics to an in-memory log. logged() returns the usual services with only
// that sink swapped in.
class DiagnosticEvents : public PhaseFixture {
protected:
    MemoryDiagnosticLog log;

    PhaseServices logged() {
        PhaseServices s = services();
        s.diagnostics = Diagnostics(&log);
        return s;
    }
};

TEST_F(DiagnosticEvents, DownloadWithAWrongDigestLogsTheRequestAndBothVerdicts) {
    server.route("/dl", [](const HttpRequest&) { return HttpResponse::ok("package"); });
    const std::string url = server.url("/dl?file=a.msi");
    std::string withCredentials = url;
    withCredentials.insert(url.find("://") + 3, "ana:segredo@");
    SetupItem& entry = addSetup("a.msi", withCredentials, 1);
    // "package" is 7 bytes, so the size promise matches. A digest of zeros cannot match, which
    // gives one "match" and one "mismatch" verdict, and the download fails.
    entry.bytes = 7;
    entry.sha256 = std::string(64, '0');

    EXPECT_FALSE(DownloadAll(job, sink, logged()));

    // Two http lines are expected: one when the headers arrive, with the declared length, and one
    // after the body, with the count received.
    EXPECT_EQ(log.texts("http"), (std::vector<std::string>{"GET " + url + " -> 200, 7 bytes declared",
                                                          "GET " + url + ": 7 bytes received"}));
    EXPECT_EQ(log.texts("verify"),
              (std::vector<std::string>{
                  "bytes of " + entry.localPath + ": 7, catalogue 7: match",
                  "sha256 of " + entry.localPath +
                      ": mismatch, got bc4a71180870f7945155fbb02f4b0a2e3faa2a62d6d31b7039013055ed19869a, catalogue " +
                      std::string(64, '0')}));
    EXPECT_FALSE(log.mentions("segredo"));
}

TEST_F(DiagnosticEvents, UploadsLogTheirAnswerOrTheirFailure) {
    server.route("/up", [](const HttpRequest&) { return HttpResponse::ok("ok"); });
    server.route("/gone", [](const HttpRequest&) { return HttpResponse::notFound(); });
    // Two uploads of the same file are queued; the second target answers 404, so one success and
    // one failure are logged in order.
    for (const char* target : {"/up?codProduto=7", "/gone?codProduto=7"}) {
        auto item = std::make_unique<UploadItem>();
        item->localPath = folder.writeFile("dados.bin", "0123456789");
        item->sizeKb = 1;
        item->targetUrl = server.url(target);
        uploads.append(std::move(item));
    }
    job.uploadItems = &uploads;

    UploadAll(job, sink, logged());

    const auto lines = log.texts("http");
    ASSERT_EQ(lines.size(), 2u);
    // The expected path joins the folder and the file name with a backslash, so the log is
    // expected to show the file path in Windows form.
    const std::string file = folder.path() + "\\dados.bin";
    // rfind with a start of 0 is a prefix check; the text after "-> 200, " is left free.
    EXPECT_EQ(lines[0].rfind("POST " + server.url("/up?codProduto=7") + " (" + file + ") -> 200, ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("POST " + server.url("/gone?codProduto=7") + " (" + file + ") -> 404, ", 0), 0u)
        << lines[1];
    // A 404 upload must add the failure text to its line.
    EXPECT_NE(lines[1].find(", failed: HttpEndRequest Failed"), std::string::npos) << lines[1];
}

TEST_F(DiagnosticEvents, SignatureVerdictsAreLoggedWithTheDecision) {
    SetupItem& entry = addSetup("upd.msi", server.url("/dl"), 1);
    // The package is placed on disk directly, so only the signature check runs. With signed
    // packages required, the fake's "untrusted" answer with its code must be refused.
    folder.writeFile("upd.msi", "package");
    signatures.answer = {SignatureVerdict::untrusted, "Velmora Software, Lda.", 0x800B0100u};
    policy.settings.requireSignedPackages = true;

    EXPECT_FALSE(InstallAll(job, sink, logged()));

    EXPECT_EQ(log.texts("verify"), std::vector<std::string>{"signature of " + entry.localPath +
                                                           ": untrusted, signer \"Velmora Software, Lda.\", code "
                                                           "0x800B0100: refused"});
    // No installer line may appear, so the refused package never reached the installer.
    EXPECT_TRUE(log.texts("installer").empty());
}

}  // namespace
}  // namespace zu::test
