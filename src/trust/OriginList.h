#pragma once
// The allow-list of page origins: scheme, host and port, compared exactly. An entry whose
// host starts with "*." admits the subdomains of that domain (not the domain itself);
// the entry "file:" admits pages opened from local files (never from a host or a share).
// Entries that are not origins admit nothing.
#include <string>
#include <vector>

#include "common/HostPage.h"
#include "common/WebAddress.h"

namespace zu {

class OriginList {
public:
    explicit OriginList(const std::vector<std::string>& entries);

    bool admits(const WebAddress& address) const;
    // A "file:" page: with the "file:" entry, when it is a local file ("file:///C:/...",
    // "file://localhost/C:/...").
    bool admitsFilePage(const std::string& url) const;
    // Every address of `page` admitted (a page with no address, or a control without its
    // site, never is).
    bool admitsPage(const HostPage& page) const;

private:
    struct Entry {
        std::string scheme;
        std::string host;  // without the "*." of a wildcard entry
        int port = 0;
        bool subdomains = false;
    };
    std::vector<Entry> entries_;
    bool filePages_ = false;
};

}  // namespace zu
