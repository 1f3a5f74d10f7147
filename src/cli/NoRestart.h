#pragma once
// The restart of a quiet run: never done. A quiet run answers the restart question "not
// now"; should anything still ask for one, the machine is left as it is and the run's
// exit code (3010) tells the deployment.
#include "common/Restarter.h"

namespace zu::cli {

class NoRestart final : public Restarter {
public:
    void restart() override {}
};

}  // namespace zu::cli
