#pragma once
// `schedule install|remove|show`: the one task that runs `zeltoupdate run --quiet`.
#include <string>

#include "cli/Commands.h"

namespace zu::cli {

class TaskScheduler;

inline constexpr const char* kTaskFolder = "\\Velmora";
inline constexpr const char* kTaskName = "ZeltoUpdate";

// `programPath` is the full path of the running program, which the task starts.
int scheduleCommand(TaskScheduler& scheduler, const Command& command, const std::string& programPath,
                    const Console& console);

}  // namespace zu::cli
