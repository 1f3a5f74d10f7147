#pragma once
// The task scheduler port on Task Scheduler 2.0 (ITaskService, taskschd.dll), connected
// to the local machine as the current user.
#include "cli/TaskScheduler.h"

namespace zu::win {

class TaskService final : public cli::TaskScheduler {
public:
    bool registerTask(const cli::TaskDefinition& task) override;
    bool deleteTask(const std::string& folder, const std::string& name) override;
    std::optional<cli::TaskReport> describe(const std::string& folder, const std::string& name) override;
};

}  // namespace zu::win
