// Transfers of the Windows side, timed in-process under Wine:
//   zu_bench_win dialog URL TARGET SIZEKB   the control's download path: the Download phase
//                                           over WinINet inside the modal progress dialog
//   zu_bench_win adapter URL TARGET         the downloader over WinINet without the dialog
//   zu_bench_win bare URL TARGET            a bare WinINet loop with 64 KiB reads (the ceiling)
//   zu_bench_win upload FILE URL            one file through the uploader over WinINet
//   zu_bench_win soak URL TARGET SHA256 BYTES IDLE_MS
//                                           one download of the soak (bench/soak.py): exit 0
//                                           when reported whole, 1 when reported failed; the
//                                           support log's lines on stderr
// Prints "seconds S" (and "bytes N", or the peak working set) for bench/bench.py.
#include <windows.h>
#include <wininet.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchPorts.h"
#include "common/MonotonicClock.h"
#include "platform/memory/LocalProgram.h"
#include "platform/win32/BCryptDigest.h"
#include "platform/win32/MsiInstaller.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32ProgressDialog.h"
#include "platform/win32/Win32Restarter.h"
#include "platform/win32/Win32System.h"
#include "platform/win32/WinInetDownloadClient.h"
#include "platform/win32/WinInetUploadClient.h"
#include "update/HttpDownloader.h"
#include "update/HttpUploader.h"
#include "update/Phases.h"
#include "update/ProgressDialog.h"
#include "update/UploadAddress.h"
#include "common/WorkLists.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

long long fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The dialog of this thread (the progress dialog while it runs).
BOOL CALLBACK keepDialog(HWND window, LPARAM found) {
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 15);
    if (lstrcmpW(cls, L"#32770") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Presses the button of this thread's dialog; the press is taken once the phase driver
// has marked the run finished, and then ends the dialog.
void pressClose() {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), keepDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// The real Upload and Download phases; the Setup phase is replaced by pressing "Fechar",
// as is a failed download (after which the driver runs no further phase).
class BenchPhases final : public zu::Phases {
public:
    explicit BenchPhases(const zu::PhaseServices& services) : services_(services) {}
    double downloadSeconds = 0;

    bool UploadAll(zu::UpdateJob& job, zu::ProgressSink& sink) override { return zu::UploadAll(job, sink, services_); }
    bool DownloadAll(zu::UpdateJob& job, zu::ProgressSink& sink) override {
        const auto t0 = Clock::now();
        const bool ok = zu::DownloadAll(job, sink, services_);
        downloadSeconds = since(t0);
        if (!ok) pressClose();
        return ok;
    }
    bool InstallAll(zu::UpdateJob&, zu::ProgressSink&) override {
        pressClose();
        return true;
    }

private:
    zu::PhaseServices services_;
};

int dialogDownload(const std::string& url, const std::string& target, int sizeKb) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    zu::ResourceStrings strings(module);
    zu::Win32FileSystem files;
    zu::MsiInstaller installer;
    zu::WinInetDownloadClient download;
    zu::WinInetUploadClient upload;
    zu::RpcUuidSource uuids;
    zu::bench::PrintedBoxes boxes;
    zu::Win32Restarter restarter;
    zu::bench::OpenGate gate;
    zu::BCryptDigests digests;
    zu::FixedSignatures signatures;
    signatures.answer = {zu::SignatureVerdict::trusted, {}, 0};  // the benchmark installs nothing
    zu::SteadyClock clock;
    BenchPhases phases(
        {strings, files, installer, download, upload, uuids, boxes, restarter, gate, digests, signatures, {}, clock});

    zu::SetupItemList setups;
    auto item = std::make_unique<zu::SetupItem>();
    item->fileName = "bench.msi";
    item->localPath = target;
    item->url = url;
    item->sizeKb = sizeKb;
    setups.append(std::move(item));
    zu::UpdateJob job("Bench");
    job.setupItems = &setups;

    zu::ProgressDialog dialog(phases, strings);
    dialog.setJob(job);
    zu::Win32DialogRunner runner(module);
    const auto t0 = Clock::now();
    runner.runModal(dialog);
    const double modal = since(t0);
    if (!dialog.runSucceeded()) {
        std::fprintf(stderr, "the download phase failed\n");
        return 1;
    }
    std::printf("seconds %.6f\nmodal_seconds %.6f\nbytes %lld\n", phases.downloadSeconds, modal, fileSize(target));
    return 0;
}

// The same downloader with a sink that draws nothing: what the dialog adds is the rest.
int adapterDownload(const std::string& url, const std::string& target) {
    zu::ResourceStrings strings(GetModuleHandleW(nullptr));
    zu::Win32FileSystem files;
    zu::WinInetDownloadClient client;
    zu::bench::NullProgressSink sink;
    const auto t0 = Clock::now();
    zu::bench::OpenGate gate;
    zu::BCryptDigests digests;
    zu::SteadyClock clock;
    zu::HttpDownloader downloader(client, files, strings, gate, digests, clock);
    if (!downloader.Download(target, url, sink)) {
        std::fprintf(stderr, "download failed: %s\n", sink.lastStatus.c_str());
        return 1;
    }
    std::printf("seconds %.6f\nbytes %lld\n", since(t0), fileSize(target));
    return 0;
}

// One soak download: the downloader over WinINet.
int soakDownload(const std::string& url, const std::string& target, const std::string& sha256, long long bytes,
                 int idleMs) {
    zu::ResourceStrings strings(GetModuleHandleW(nullptr));
    zu::Win32FileSystem files;
    zu::WinInetDownloadClient client{std::chrono::milliseconds(idleMs)};
    zu::BCryptDigests digests;
    return zu::bench::soakDownload(client, files, strings, digests, url, target, {sha256, bytes});
}

struct Internet {
    HINTERNET handle;
    explicit Internet(HINTERNET h) : handle(h) {}
    ~Internet() {
        if (handle) InternetCloseHandle(handle);
    }
};

int bareDownload(const std::string& url, const std::string& target) {
    constexpr DWORD kRead = 64 * 1024;
    std::vector<char> buffer(kRead);
    const auto t0 = Clock::now();
    Internet session(InternetOpenA("bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    Internet request(session.handle ? InternetOpenUrlA(session.handle, url.c_str(), nullptr, 0,
                                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                                           INTERNET_FLAG_TRANSFER_BINARY,
                                                       0)
                                    : nullptr);
    HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!request.handle || file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s or %s: %lu\n", url.c_str(), target.c_str(), GetLastError());
        return 1;
    }
    long long total = 0;
    for (;;) {
        DWORD n = 0;
        if (!InternetReadFile(request.handle, buffer.data(), kRead, &n)) {
            std::fprintf(stderr, "read failed: %lu\n", GetLastError());
            CloseHandle(file);
            return 1;
        }
        if (n == 0) break;
        DWORD written = 0;
        if (!WriteFile(file, buffer.data(), n, &written, nullptr) || written != n) {
            std::fprintf(stderr, "write failed: %lu\n", GetLastError());
            CloseHandle(file);
            return 1;
        }
        total += n;
    }
    CloseHandle(file);
    std::printf("seconds %.6f\nbytes %lld\n", since(t0), total);
    return 0;
}

SIZE_T peakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

int uploadFile(const std::string& file, const std::string& url) {
    const auto target = zu::uploadAddressOf(url);
    if (!target) {
        std::fprintf(stderr, "not an upload address: %s\n", url.c_str());
        return 2;
    }
    zu::ResourceStrings strings(GetModuleHandleW(nullptr));
    zu::WinInetUploadClient client;
    zu::RpcUuidSource uuids;
    zu::Win32FileSystem files;
    zu::bench::PrintedBoxes boxes;
    zu::bench::NullProgressSink sink;
    const SIZE_T before = peakWorkingSet();

    const auto t0 = Clock::now();
    zu::HttpUploader uploader(client, uuids, files, boxes, strings);
    const zu::HttpUploader::Result result = uploader.SendFile(file, *target, sink);
    const double seconds = since(t0);
    if (!result.sent) {
        std::fprintf(stderr, "upload failed: %s\n", result.diagnostic.c_str());
        return 1;
    }
    std::printf("seconds %.6f\npeak_before_kib %llu\npeak_kib %llu\n", seconds,
                static_cast<unsigned long long>(before / 1024),
                static_cast<unsigned long long>(peakWorkingSet() / 1024));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever happens to the dialog, the program ends: the driver also kills it.
    std::thread([] {
        Sleep(3 * 3600 * 1000);
        ExitProcess(3);
    }).detach();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "dialog" && argc == 5) return dialogDownload(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "adapter" && argc == 4) return adapterDownload(argv[2], argv[3]);
    if (mode == "bare" && argc == 4) return bareDownload(argv[2], argv[3]);
    if (mode == "upload" && argc == 4) return uploadFile(argv[2], argv[3]);
    if (mode == "soak" && argc == 7)
        return soakDownload(argv[2], argv[3], argv[4], std::atoll(argv[5]), std::atoi(argv[6]));
    std::fprintf(stderr, "usage: zu_bench_win dialog URL TARGET SIZEKB | adapter|bare URL TARGET | upload FILE URL | soak URL TARGET SHA256 BYTES IDLE_MS\n");
    return 2;
}
