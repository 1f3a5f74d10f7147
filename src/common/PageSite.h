#pragma once
// Port: the page that hosts the control, as the container reports it. None for a host
// without a page (a script host, an application, the command-line program): that is a
// local program.
#include <optional>
#include <string>

namespace zu {

class PageSite {
public:
    virtual ~PageSite() = default;
    virtual std::optional<std::string> pageUrl() = 0;
    // For a host without a page: whether its requests still go only to origins on the
    // machine's allow-list, when there is one (an unattended program given its addresses
    // by a command line or the registry). False: a local program sends where it is told.
    virtual bool gatedWithoutPage() const { return false; }
};

}  // namespace zu
