#pragma once
// How the control will run a setup's file, in words for explain and lint: the installer
// command line it gives (secrets masked), or the rule it follows to choose one.
#include <string>
#include <string_view>

namespace zu::tool {

// `path` is where the control downloads the setup (its kind is read from it); `args` the
// setup's `args`.
std::string describeCommandLine(std::string_view path, std::string_view args);

}  // namespace zu::tool
