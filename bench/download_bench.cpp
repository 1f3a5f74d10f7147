// One download through the update run's downloader over libcurl, timed in-process:
//   zu_bench_download URL TARGET
// Prints "seconds S" and "bytes N" for the driver (bench/bench.py), which runs it in
// rounds interleaved with its peer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchPorts.h"
#include "common/MonotonicClock.h"
#include "common/Strings.h"
#include "platform/portable/OpenSslDigest.h"
#include "platform/portable/CurlDownloadClient.h"
#include "platform/portable/PosixFileSystem.h"
#include "update/HttpDownloader.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zu_bench_download URL TARGET\n");
        return 2;
    }
    const std::string url = argv[1], target = argv[2];
    zu::CurlDownloadClient client;
    zu::PosixFileSystem files;
    zu::BuiltinStrings strings;
    zu::bench::NullProgressSink sink;

    const auto t0 = std::chrono::steady_clock::now();
    zu::bench::OpenGate gate;
    zu::OpenSslDigests digests;
    zu::SteadyClock clock;
    zu::HttpDownloader downloader(client, files, strings, gate, digests, clock);
    const bool ok = downloader.Download(target, url, sink);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) {
        std::fprintf(stderr, "download failed: %s\n", sink.lastStatus.c_str());
        return 1;
    }
    std::printf("seconds %.6f\nbytes %llu\n", seconds,
                static_cast<unsigned long long>(std::filesystem::file_size(target)));
    return 0;
}
