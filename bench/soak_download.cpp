// One download of the soak (bench/soak.py) through the update run's downloader over
// libcurl, checked against what a catalogue would promise:
//   zu_soak_download URL TARGET SHA256 BYTES IDLE_MS
// Exit 0: the downloader reported the file whole; 1: it reported a failure (the status
// text on stderr). The support log's lines go to stderr for the driver to count.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BenchPorts.h"
#include "common/Strings.h"
#include "platform/portable/CurlDownloadClient.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/PosixFileSystem.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: zu_soak_download URL TARGET SHA256 BYTES IDLE_MS\n");
        return 2;
    }
    zu::CurlDownloadClient client(std::chrono::milliseconds(std::atoll(argv[5])));
    zu::PosixFileSystem files;
    zu::BuiltinStrings strings;
    zu::OpenSslDigests digests;
    return zu::bench::soakDownload(client, files, strings, digests, argv[1], argv[2], {argv[3], std::atoll(argv[4])});
}
