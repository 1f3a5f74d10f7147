#pragma once
// The commands over one control: the same entry points a page calls, their answers
// printed as the control returns them, their outcome turned into an exit code.
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConfiguredProducts.h"

namespace zu {
class ZeltoUpdateControl;
class XmlFactory;
}  // namespace zu

namespace zu::cli {

class RunWatch;

struct Console {
    std::ostream& out;  // answers
    std::ostream& err;  // errors, progress, the reasons of failures
    // What ends an answer: "\r\n" where a script host's Echo would end it so.
    const char* answerEnd = "\n";
};

// `products`: GetXMLProducts for `command.productsUrl`.
int productsCommand(ZeltoUpdateControl& control, XmlFactory& xml, const Command& command, const Console& console);
// `check`: GetXMLSetups for the catalogue, product and version of `command`.
int checkCommand(ZeltoUpdateControl& control, XmlFactory& xml, const Command& command, const Console& console);
// `update`: evaluates as `check` (nothing printed but errors), chooses the setups and runs
// Update through the ports `watch` stands between.
int updateCommand(ZeltoUpdateControl& control, XmlFactory& xml, const Command& command, RunWatch& watch,
                  const Console& console);

// `run`: `update --all` for each configured product in turn, each on a new control from
// `newControl`; the worst of their exit codes.
int runCommand(const std::vector<ConfiguredProduct>& products,
               const std::function<std::unique_ptr<ZeltoUpdateControl>()>& newControl, XmlFactory& xml, bool quiet,
               RunWatch& watch, const Console& console);

// `run --check`: evaluates each configured product as `check` does, changes nothing, and
// prints what each would get in `format` (Table or Json).
int runCheckCommand(const std::vector<ConfiguredProduct>& products,
                    const std::function<std::unique_ptr<ZeltoUpdateControl>()>& newControl, XmlFactory& xml,
                    OutputFormat format, const Console& console);

}  // namespace zu::cli
