#pragma once
// Everything the core needs of the world, handed to the control at construction.
// The COM module builds the Win32 set; tests build fakes or portable adapters.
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

}  // namespace zu
