// One download of the soak (bench/soak.py) through the update run's downloader over
// libcurl, checked against what a catalogue would promise:
//   zu_soak_download URL TARGET SHA256 BYTES IDLE_MS
// Exit 0: the downloader reported the file whole; 1: it reported a failure (the status
// text on stderr). The support log's lines go to stderr for the driver to count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchPorts.h"
#include "common/Diagnostics.h"
#include "common/MonotonicClock.h"
#include "common/Strings.h"
#include "platform/portable/CurlDownloadClient.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/PosixFileSystem.h"
#include "update/HttpDownloader.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: zu_soak_download URL TARGET SHA256 BYTES IDLE_MS\n");
        return 2;
    }
    zu::CurlDownloadClient client(std::chrono::milliseconds(std::atoll(argv[5])));
    zu::PosixFileSystem files;
    zu::BuiltinStrings strings;
    zu::bench::NullProgressSink sink;
    zu::bench::OpenGate gate;
    zu::OpenSslDigests digests;
    zu::SteadyClock clock;
    zu::bench::StderrLog log;
    zu::HttpDownloader downloader(client, files, strings, gate, digests, clock, zu::Diagnostics(&log));
    if (!downloader.Download(argv[2], argv[1], sink, {argv[3], std::atoll(argv[4])})) {
        std::fprintf(stderr, "failed: %s\n", sink.lastStatus.c_str());
        return 1;
    }
    return 0;
}
