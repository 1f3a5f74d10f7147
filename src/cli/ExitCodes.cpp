#include "cli/ExitCodes.h"

namespace zu::cli {
namespace {
int severity(int code) {
    switch (code) {
        case exitcode::installFailed: return 3;
        case exitcode::cancelled: return 2;
        case exitcode::restartNeeded: return 1;
        case exitcode::ok: return 0;
        default: return 3;  // anything unexpected counts as a failure
    }
}
}  // namespace

int worseUpdateExit(int a, int b) { return severity(b) > severity(a) ? b : a; }

}  // namespace zu::cli
