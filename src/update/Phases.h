#pragma once
// The three phases of a run: what they use of the world (PhaseServices), each phase as a
// function of it, and the phases as the dialog's driver calls them (Phases).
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

// The phases in the order a run takes them; each has its row of controls in the dialog.
enum class Phase { Upload, Download, Setup };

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

// The phases as the dialog's driver calls them; a run's call the functions above with its
// services (update/UpdateCommand.cpp), a test's are scripted.
class Phases {
public:
    virtual ~Phases() = default;
    virtual bool UploadAll(UpdateJob& job, ProgressSink& sink) = 0;
    virtual bool DownloadAll(UpdateJob& job, ProgressSink& sink) = 0;
    virtual bool InstallAll(UpdateJob& job, ProgressSink& sink) = 0;
};

// Replaces each "%d" of `pattern`, left to right, with the next number.
std::string fillNumbers(std::string pattern, std::initializer_list<long long> numbers);

}  // namespace zu
