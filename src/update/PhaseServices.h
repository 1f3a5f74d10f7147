#pragma once
// What the three phases of a run use of the world, and the driver's view of them.
#include <string>
#include <initializer_list>

#include "common/Diagnostics.h"
#include "common/PolicyStore.h"

namespace zu {

class Strings;
class FileSystem;
class Installer;
class DownloadClient;
class UploadClient;
class UuidSource;
class MessageBoxes;
class Restarter;
class UpdateJob;
class ProgressSink;
class TransferGate;
class DigestFactory;
class SignatureVerifier;
class MonotonicClock;

struct PhaseServices {
    const Strings& strings;
    FileSystem& files;
    Installer& installer;
    DownloadClient& download;
    UploadClient& upload;
    UuidSource& uuids;
    MessageBoxes& boxes;
    Restarter& restarter;
    // Every request of the run asks the gate first; packages are checked against `trust`.
    const TransferGate& gate;
    DigestFactory& digests;
    SignatureVerifier& signatures;
    TrustSettings trust;
    // How often progress is shown; how long a busy installer is waited for.
    MonotonicClock& clock;
    // The support log (off unless the machine switched it on).
    Diagnostics diagnostics{};
};

bool UploadAll(UpdateJob& job, ProgressSink& sink, const PhaseServices& services);
bool DownloadAll(UpdateJob& job, ProgressSink& sink, const PhaseServices& services);
bool InstallAll(UpdateJob& job, ProgressSink& sink, const PhaseServices& services);

// The phase operations as the dialog's driver calls them.
class UpdatePhases {
public:
    virtual ~UpdatePhases() = default;
    virtual bool UploadAll(UpdateJob& job, ProgressSink& sink) = 0;
    virtual bool DownloadAll(UpdateJob& job, ProgressSink& sink) = 0;
    virtual bool InstallAll(UpdateJob& job, ProgressSink& sink) = 0;
};

class JobPhases final : public UpdatePhases {
public:
    explicit JobPhases(const PhaseServices& services) : services_(services) {}
    bool UploadAll(UpdateJob& job, ProgressSink& sink) override { return zu::UploadAll(job, sink, services_); }
    bool DownloadAll(UpdateJob& job, ProgressSink& sink) override { return zu::DownloadAll(job, sink, services_); }
    bool InstallAll(UpdateJob& job, ProgressSink& sink) override { return zu::InstallAll(job, sink, services_); }

private:
    PhaseServices services_;
};

// Replaces each "%d" of `pattern`, left to right, with the next number.
std::string fillNumbers(std::string pattern, std::initializer_list<long long> numbers);

}  // namespace zu
