#pragma once
// A page's <object> codebase against the cabinet it names: the `#version=` a browser
// compares with its installed control must be the version the cabinet installs for that
// classid, or browsers are never updated, or fetch the cabinet on every visit.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Problem.h"

namespace zu::tool {

// The file a relative address of the page names in the published site, or nothing.
using SiteFileFinder = std::function<std::optional<std::filesystem::path>(const std::string& name)>;

struct CodebaseCheck {
    Problems problems;
    int codebases = 0;  // <object> elements with a codebase
};

CodebaseCheck checkCodebases(const std::string& html, const SiteFileFinder& find);

// The FileVersion the .inf text gives to the control of class `clsid` (with or without
// braces, any case), or nothing when no section names that class.
std::optional<std::string> infFileVersion(const std::string& inf, const std::string& clsid);

}  // namespace zu::tool
