// One upload through the update run's uploader over libcurl, timed in-process:
//   zu_bench_upload FILE URL
// The driver takes the peak resident memory of this process from wait4().
#include <chrono>
#include <cstdio>
#include <string>

#include "BenchPorts.h"
#include "common/Strings.h"
#include "platform/portable/CurlUploadClient.h"
#include "platform/portable/PortableSystem.h"
#include "platform/portable/PosixFileSystem.h"
#include "update/HttpUploader.h"
#include "update/UploadAddress.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zu_bench_upload FILE URL\n");
        return 2;
    }
    const std::string file = argv[1], url = argv[2];
    // An empty result means the URL is not an upload address; that exits with 2, the same code as
    // a usage error, so the driver can tell it apart from a failed transfer.
    const auto target = zu::uploadAddressOf(url);
    if (!target) {
        std::fprintf(stderr, "not an upload address: %s\n", url.c_str());
        return 2;
    }
    zu::CurlUploadClient client;
    zu::RandomUuidSource uuids;
    zu::PosixFileSystem files;
    zu::bench::PrintedBoxes boxes;
    zu::BuiltinStrings strings;
    zu::bench::NullProgressSink sink;

    // The clock starts after the clients and ports are built, so the printed seconds cover
    // constructing the uploader and the whole SendFile call only.
    const auto t0 = std::chrono::steady_clock::now();
    zu::HttpUploader uploader(client, uuids, files, boxes, strings);
    const zu::HttpUploader::Result result = uploader.SendFile(file, *target, sink);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A failure prints the uploader's own diagnostic rather than the sink's status text, and exits
    // with 1.
    if (!result.sent) {
        std::fprintf(stderr, "upload failed: %s\n", result.diagnostic.c_str());
        return 1;
    }
    std::printf("seconds %.6f\n", seconds);
    return 0;
}
