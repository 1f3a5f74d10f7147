#pragma once
// Port: the page that hosts the control, as the container reports it. None for a host
// without a page (a script host, an application): that is a local program.
#include <optional>
#include <string>

namespace zu {

class PageSite {
public:
    virtual ~PageSite() = default;
    virtual std::optional<std::string> pageUrl() = 0;
};

}  // namespace zu
