#pragma once
// The program's site: no page (a local program may drive the control), but every request
// goes only to origins on the machine's allow-list when it has one, as a page's would.
#include "common/PageSite.h"

namespace zu::cli {

class UnattendedSite final : public PageSite {
public:
    HeldSites heldSites() override { return {}; }
    bool gatedWithoutPage() const override { return true; }
};

}  // namespace zu::cli
