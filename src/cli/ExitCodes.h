#pragma once
// The program's exit codes: the Windows Installer conventions that deployment tools read,
// plus the catalogue commands' own.
namespace zu::cli {

namespace exitcode {
inline constexpr int ok = 0;                // done; for `update`, also "nothing to do"
inline constexpr int failed = 1;            // `products`, `check`: the catalogue could not be obtained or evaluated
inline constexpr int usage = 2;             // the command line is wrong
inline constexpr int noSetups = 10;         // `check`: no enabled setup is offered
inline constexpr int notInstalled = 11;     // `check`: no version of the product is installed
inline constexpr int restartNeeded = 3010;  // installed; a restart completes it
inline constexpr int cancelled = 1602;      // the user cancelled the run
inline constexpr int installFailed = 1603;  // a download, upload or installation failed
}  // namespace exitcode

// The worse of two update results: 1603 > 1602 > 3010 > 0.
int worseUpdateExit(int a, int b);

}  // namespace zu::cli
