#pragma once
// How the control will run a setup's file, in words for explain and lint: the installer
// command line it gives (secrets masked), or the rule it follows to choose one.
#include <string>
#include <string_view>

namespace zu::tool {

// `path` is where the control downloads the setup (its kind is read from it); `args` the
// setup's `args`.
std::string describeCommandLine(std::string_view path, std::string_view args);

// When the control counts a setup as installed once the installer has answered, in words
// for explain and lint: by the installer's code alone (a patch; args that remove or
// advertise), or also by its product then being installed and reporting the setup's
// `version`. `catalogueProduct` is whether <catalog> has a productCode (a patch's product).
// Empty for a file that is never run.
std::string describeSuccessRule(std::string_view path, std::string_view args, std::string_view version,
                                bool catalogueProduct);

// Whether a setup's `version` can never be confirmed: a patch's, without productCode on <catalog>.
bool versionUncheckable(std::string_view path, std::string_view args, std::string_view version, bool catalogueProduct);

}  // namespace zu::tool
