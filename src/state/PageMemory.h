#pragma once
// The control's memory of the page that hosts it. A control that a page has sited stays a
// page's control: it is judged by the most recent page it was given, and once all its
// sites are taken away it is refused what a page off the list is refused. Only a control
// that no page ever sited is a local program's. The control keeps one for its whole life.
#include <optional>

#include "common/PageSite.h"
#include "common/HostPage.h"

namespace zu {

class PageMemory {
public:
    // The page the control answers to while it holds `sites`; a page they name becomes the
    // most recent one.
    HostPage judge(const HeldSites& sites);
    // The sites could not be read: until a page is read again the control answers to a
    // page that no list admits.
    void lostTrack() noexcept { last_ = HostPage::withoutSite(); }

private:
    std::optional<HostPage> last_;
};

}  // namespace zu
