#pragma once
// Port: the system's task scheduler, as far as the program's one task needs it. The
// Windows adapter speaks Task Scheduler 2.0 (ITaskService); tests record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zu::cli {

struct TaskDefinition {
    std::string folder;      // "\\Velmora"
    std::string name;        // "ZeltoUpdate"
    std::string program;     // the full path of zeltoupdate.exe
    std::string arguments;   // "run --quiet"
    std::optional<int> dailyMinute;  // a daily trigger at this minute after midnight
    bool atLogon = false;            // a trigger when the user logs on
    bool system = false;             // runs as the system account, else as the current user
    int randomDelayMinutes = 0;      // the daily run starts at a random moment within these minutes
    bool operator==(const TaskDefinition&) const = default;
};

enum class TriggerKind { Daily, Logon, Other };

struct TaskTrigger {
    TriggerKind kind = TriggerKind::Other;
    std::string start;  // the trigger's start boundary as the scheduler holds it
};

struct TaskReport {
    std::vector<TaskTrigger> triggers;
    std::string command;  // program and arguments
    std::string account;  // who it runs as
    std::string nextRun;  // "" when none is planned
    std::string lastRun;  // "" when it never ran
    std::int32_t lastResult = 0;
};

class TaskScheduler {
public:
    virtual ~TaskScheduler() = default;
    // Creates the task, or replaces it. Throws ComError with the scheduler's code. False when
    // the scheduler registered it but cannot delay its runs at random (they start on time).
    virtual bool registerTask(const TaskDefinition& task) = 0;
    // False when there was no such task. Throws ComError on other failures.
    virtual bool deleteTask(const std::string& folder, const std::string& name) = 0;
    // Nothing when there is no such task. Throws ComError on other failures.
    virtual std::optional<TaskReport> describe(const std::string& folder, const std::string& name) = 0;
};

}  // namespace zu::cli
