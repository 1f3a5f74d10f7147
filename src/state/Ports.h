#pragma once
// Everything the core needs of the world, handed to the control at construction. Each
// front end (the COM module, the command-line program) and each world of the tests, fuzz
// targets, benchmarks and catalogue tool gathers its ports by name in a PortsBuilder; the
// core reads them as Ports.
namespace zu {

class XmlFactory;
class DownloadClient;
class Registry;
class FileSystem;
class LocalClock;
class Installer;
class Shell;
class Strings;
class Locale;
class PageSite;
class PolicyStore;
class DigestFactory;
class SignatureVerifier;
class EcdsaVerifier;
class SeenSerials;
class WallClock;
class DiagnosticLog;
struct UpdatePorts;

struct Ports {
    XmlFactory& xml;
    // The GET of catalogues (the update run has its own, in `update`).
    DownloadClient& http;
    Registry& registry;
    FileSystem& files;
    LocalClock& clock;
    Installer& installer;
    Shell& shell;
    const Strings& strings;
    const Locale& locale;
    UpdatePorts& update;
    // Trust: the hosting page, the machine's policy, package digests and signatures.
    PageSite& site;
    PolicyStore& policy;
    DigestFactory& digests;
    SignatureVerifier& signatures;
    // Signed catalogues: the vendor's keys' verification, the serials this account has
    // accepted, and the time now (trust/CatalogAuthority.h).
    EcdsaVerifier& ecdsa;
    SeenSerials& seenSerials;
    const WallClock& wallClock;
    // Optional: the support log; none keeps no log.
    DiagnosticLog* log = nullptr;
};

// The ports gathered one by one, by name, in any order; a world hands out a builder with
// its own ports set and its user replaces any of them before building.
struct PortsBuilder {
    XmlFactory* xml = nullptr;
    DownloadClient* http = nullptr;
    Registry* registry = nullptr;
    FileSystem* files = nullptr;
    LocalClock* clock = nullptr;
    Installer* installer = nullptr;
    Shell* shell = nullptr;
    const Strings* strings = nullptr;
    const Locale* locale = nullptr;
    UpdatePorts* update = nullptr;
    PageSite* site = nullptr;
    PolicyStore* policy = nullptr;
    DigestFactory* digests = nullptr;
    SignatureVerifier* signatures = nullptr;
    EcdsaVerifier* ecdsa = nullptr;
    SeenSerials* seenSerials = nullptr;
    const WallClock* wallClock = nullptr;
    DiagnosticLog* log = nullptr;

    // Throws ComError(hr::notImpl) naming the first port missing (every one but the log).
    Ports build() const;
};

}  // namespace zu
