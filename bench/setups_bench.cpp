// GetXMLSetups over a generated installation on real files, against the bare file-system
// lookups the evaluation needs (the same paths through the same FileSystem port):
//   zu_bench_setups COUNT ROUNDS [FOLDER [BUDGET_SECONDS]]
// COUNT files in folders of up to 1000, half of them older than their catalogued
// release, each outdated file naming its own setup. Rounds alternate which side runs
// first; each prints "round I evaluation S bare S lookups L bare_lookups L evaluation_cpu S
// bare_cpu S teardown S" (wall-clock seconds, then CPU seconds of the same work, then the
// wall-clock seconds of releasing the control's state afterwards, then "signature S
// signature_cpu S": the check a machine with CatalogKeys makes of the same catalogue,
// signed by a key of its list, before it parses it). No round starts once BUDGET_SECONDS
// have passed (the first always runs).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Signing.h"
#include "catalog/CatalogMethods.h"
#include "common/Base64.h"
#include "platform/memory/MemorySeenSerials.h"
#include "trust/CatalogAuthority.h"
#include "trust/SignedCatalogue.h"
#include "state/ControlState.h"
#include "state/Ports.h"
#include "support/TestPorts.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFilesPerFolder = 1000;
constexpr std::time_t kRelease = 1103982300;  // the catalogued release of every file

// The side's file system, counting the searches made through it.
class CountingFileSystem final : public zu::FileSystem {
public:
    explicit CountingFileSystem(zu::FileSystem& inner) : inner_(inner) {}
    long lookups = 0;

    std::vector<zu::FileEntry> find(const std::string& pattern) override {
        ++lookups;
        return inner_.find(pattern);
    }
    std::optional<zu::FileEntry> findFirst(const std::string& path) override {
        ++lookups;
        return inner_.findFirst(path);
    }
    std::unique_ptr<zu::MappedFile> mapReadOnly(const std::string& path) override { return inner_.mapReadOnly(path); }
    std::unique_ptr<zu::InputFile> openRead(const std::string& path) override { return inner_.openRead(path); }
    std::unique_ptr<zu::OutputFile> create(const std::string& path) override { return inner_.create(path); }
    std::unique_ptr<zu::OutputFile> append(const std::string& path) override { return inner_.append(path); }
    void rename(const std::string& from, const std::string& to) override { inner_.rename(from, to); }
    bool remove(const std::string& path) override { return inner_.remove(path); }

private:
    zu::FileSystem& inner_;
};

std::string localDateText(std::time_t t) {
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void touch(const std::string& path, std::time_t mtime) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, "x", 1) != 1) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct Installation {
    std::string catalogue;
    std::vector<std::string> lookedUp;  // every folder and file the evaluation must search for
    int outdated = 0;
};

Installation generate(const std::string& root, int count) {
    Installation out;
    const std::string released = localDateText(kRelease);
    std::string setups, dirs;
    out.lookedUp.push_back(root);
    for (int first = 0; first < count; first += kFilesPerFolder) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "d%04d", first / kFilesPerFolder);
        fs::create_directories(root + "/" + folder);
        out.lookedUp.push_back(root + "\\" + folder);
        dirs += std::string("<dir name=\"") + folder + "\" required=\"1\">";
        for (int i = first; i < std::min(count, first + kFilesPerFolder); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%06d.dll", i);
            const bool old = i % 2 == 0;
            touch(root + "/" + folder + "/" + name, old ? kRelease - 3600 : kRelease);
            out.lookedUp.push_back(root + "\\" + folder + "\\" + name);
            dirs += std::string("<file name=\"") + name + "\" lastmodified=\"" + released + "\" required=\"1\"";
            if (old) {
                const std::string id = std::to_string(i + 1);
                dirs += " setup=\"" + id + "\"";
                setups += "<setup id=\"" + id + "\" name=\"s" + id + ".msi\" size=\"10\" enable=\"0\"/>";
                ++out.outdated;
            }
            dirs += "/>";
        }
        dirs += "</dir>";
    }
    out.catalogue = "<catalog prodId=\"1\"><setups>" + setups + "</setups><dirs><dir path=\"" + root +
                    "\" required=\"1\">" + dirs + "</dir></dirs><errors/></catalog>";
    return out;
}

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Wall-clock and CPU seconds (user and system) of `work`. On a busy machine the CPU
// time still shows the work's own cost when the wall clock also counts waiting for a core.
struct Timing {
    double wall = 0, cpu = 0;
};

Timing timed(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadCpuSeconds();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), threadCpuSeconds() - c0};
}

// `content` signed for product:Bench by a new key, and that key's CatalogKeys entry.
std::pair<std::string, std::string> signedByNewKey(const std::string& content, zu::DigestFactory& digests) {
    const auto keys = zu::tool::makeKeyStore();
    const zu::tool::NewKey made = keys->generate(std::nullopt);
    const auto key = keys->load(made.privatePem, std::nullopt);
    const zu::SignedFields fields{1, "2099-01-01T00:00:00Z", *zu::parseUtcTime("2099-01-01T00:00:00Z"), "product:Bench"};
    const std::string id = zu::keyIdOf(made.publicKeyDer, digests);
    auto sha = digests.sha256();
    const std::string message = zu::signedMessage(content, fields, id);
    sha->update(message.data(), message.size());
    const std::string hex = sha->finishHex();
    std::string digest;
    for (std::size_t i = 0; i < hex.size(); i += 2) digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return {content + zu::signatureBlock(fields, {{id, key->signDigest(digest)}}), zu::base64Encode(made.publicKeyDer)};
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zu_bench_setups COUNT ROUNDS [FOLDER [BUDGET_SECONDS]]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int rounds = std::atoi(argv[2]);
    std::string base = argc > 3 ? argv[3] : fs::temp_directory_path().string();
    const double budget = argc > 4 ? std::atof(argv[4]) : 1e9;
    std::string root = base + "/zu-bench-setups-XXXXXX";
    if (!::mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const auto generating = std::chrono::steady_clock::now();
    const Installation installation = generate(root, count);
    std::printf("generated %d files in %.1f s\n", count,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - generating).count());

    zu::test::TestPorts world;
    CountingFileSystem files(*world.files);
    world.http.anyOther = zu::MemoryWeb::Answer{200, {}, installation.catalogue};
    zu::PortsBuilder builder = world.builder();
    builder.files = &files;  // every lookup counted
    const zu::Ports ports = builder.build();

    const auto [signedCatalogue, keyEntry] = signedByNewKey(installation.catalogue, *world.digests);
    zu::TrustSettings withKeys;
    withKeys.catalogKeys = std::vector<std::string>{keyEntry};

    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds && status == 0; ++r) {
        if (r > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() > budget) break;
        Timing evaluation, bare;
        long evaluationLookups = 0, bareLookups = 0;
        Timing teardown;
        auto evaluate = [&] {
            auto state = std::make_unique<zu::ControlState>();
            state->props.productName = "Bench";
            state->props.productVersion = "1.0";
            state->props.catalogURL = "http://127.0.0.1/catalog";
            files.lookups = 0;
            std::string answer;
            evaluation = timed([&] { answer = zu::getXmlSetups(*state, ports); });
            // Releasing the kept document: what the control pays when it is released or
            // when the next GetXMLSetups refills the document.
            teardown = timed([&] { state.reset(); });
            evaluationLookups = files.lookups;
            if (countOf(answer, "<setup ") != installation.outdated) {
                std::fprintf(stderr, "the answer does not offer the %d outdated setups:\n%.400s\n",
                             installation.outdated, answer.c_str());
                status = 1;
            }
        };
        auto lookUp = [&] {
            files.lookups = 0;
            long found = 0;
            bare = timed([&] {
                for (const std::string& path : installation.lookedUp) found += files.findFirst(path) ? 1 : 0;
            });
            bareLookups = files.lookups;
            if (found != static_cast<long>(installation.lookedUp.size())) status = 1;
        };
        if (r % 2 == 0) {
            evaluate();
            lookUp();
        } else {
            lookUp();
            evaluate();
        }
        // What a machine with CatalogKeys adds before it parses: the envelope read, the
        // content hashed, one ECDSA verification, the serial kept.
        zu::MemorySeenSerials seen;
        const zu::CatalogAuthority authority(withKeys, {*world.sideEcdsa, *world.digests, seen, world.wallClock},
                                             *world.locale);
        bool accepted = false;
        const Timing signature = timed([&] {
            accepted = authority.judge(zu::readEnvelope(signedCatalogue), "utf-8", "product:Bench", {}).accepted;
        });
        if (!accepted) {
            std::fprintf(stderr, "the signed catalogue was refused\n");
            status = 1;
        }
        std::printf("round %d evaluation %.6f bare %.6f lookups %ld bare_lookups %ld evaluation_cpu %.6f bare_cpu %.6f "
                    "teardown %.6f signature %.6f signature_cpu %.6f\n",
                    r, evaluation.wall, bare.wall, evaluationLookups, bareLookups, evaluation.cpu, bare.cpu,
                    teardown.wall, signature.wall, signature.cpu);
        std::fflush(stdout);
    }
    const auto removing = std::chrono::steady_clock::now();
    fs::remove_all(root);
    std::printf("removed %d files in %.1f s\n", count,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - removing).count());
    return status;
}
