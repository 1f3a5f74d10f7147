#pragma once
// The page the control answers to, as the trust policy judges it: none (a local program),
// a page known by its addresses, or a page's control whose site has been taken away.
#include <optional>
#include <string>
#include <vector>

#include "common/PageSite.h"

namespace zu {

class HostPage {
public:
    // A host without a page (a script host, an application's form): a local program.
    HostPage() = default;
    // A program that runs unattended with addresses it was given: it may drive the control
    // like a local program, but its requests go only to listed origins when the machine
    // has a list.
    static HostPage unattended();
    // A page known by `addresses`, each of which must be on the allow-list; "" stands for a
    // page that will not tell its address.
    static HostPage at(std::vector<std::string> addresses);
    // The control of a page whose sites have all been taken away: it is refused whatever a
    // page off the list is refused.
    static HostPage withoutSite();

    bool isPage() const { return kind_ != Kind::localProgram && kind_ != Kind::unattended; }
    bool followsAllowList() const { return kind_ == Kind::unattended; }
    // The page's addresses; none for a local program or a control without its site.
    const std::vector<std::string>& addresses() const { return addresses_; }
    // Loaded over https (any of its addresses): nothing may then go over plain http.
    bool secure() const;
    // As a support log may show it: origins only ("https://host:443", "file:", "a page
    // without an origin"), "no page", or "a page's control without its site".
    std::string describe() const;

    bool operator==(const HostPage&) const = default;

private:
    enum class Kind { localProgram, unattended, page, withoutSite };
    Kind kind_ = Kind::localProgram;
    std::vector<std::string> addresses_;
};

// The page that `sites` name, or none when no site is a web page. An embedding container's
// page is its document, else its browser's location. An object that a script created
// answers to the document whose script created it and to the browser's location: both when
// both are known.
std::optional<HostPage> pageNamedBy(const HeldSites& sites);

}  // namespace zu
