/*
 * Carries out the schedule command through the task scheduler port. Install builds a task
 * definition and reports what was registered, remove deletes the task, and show prints its
 * command, account, triggers and run times. Answers go to console.out, each ended by
 * console.answerEnd. A ComError from the scheduler goes to console.err and gives exit code 1.
 */
#include "cli/ScheduleCommand.h"

#include <cstdio>

#include "cli/ExitCodes.h"
#include "cli/TaskScheduler.h"
#include "common/ComError.h"

namespace zu::cli {
namespace {

// The full task path named in every message, the folder followed by the name:
// "\Velmora\ZeltoUpdate".
const std::string kTaskPath = std::string(kTaskFolder) + "\\" + kTaskName;

std::string clockTime(int minute) {
    char text[8];
    // The minute of the day becomes HH:MM, with the hour wrapped into 0–23: 450 gives "07:30" and
    // 1500 gives "01:00".
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

std::string describeTrigger(const TaskTrigger& trigger) {
    switch (trigger.kind) {
        case TriggerKind::Daily: {
            // The start boundary is "YYYY-MM-DDTHH:MM:SS": the daily time is its clock part.
            const auto t = trigger.start.find('T');
            // A start ending in "T07:30:00" gives "daily at 07:30"; a start without a 'T' is shown
            // whole.
            return "daily at " + (t == std::string::npos ? trigger.start : trigger.start.substr(t + 1, 5));
        }
        case TriggerKind::Logon: return "at logon";
        case TriggerKind::Other: break;
    }
    return "another trigger (" + trigger.start + ")";
}

int install(TaskScheduler& scheduler, const Command& command, const std::string& programPath, const Console& console) {
    TaskDefinition task;
    task.folder = kTaskFolder;
    task.name = kTaskName;
    task.program = programPath;
    task.arguments = "run --quiet";
    task.dailyMinute = command.dailyMinute;
    task.atLogon = command.atLogon;
    task.system = command.system;
    // A random delay is requested only with a daily time; a task with only the logon trigger keeps
    // 0.
    task.randomDelayMinutes = task.dailyMinute ? command.randomDelayMinutes : 0;
    // The scheduler's answer tells whether it accepted the random delay. Only then does the report
    // below mention the delay; otherwise a warning on console.err says the task runs at the fixed
    // time.
    const bool delayed = scheduler.registerTask(task);
    console.out << "task " << kTaskPath << " installed: " << task.program << " " << task.arguments;
    if (task.dailyMinute) console.out << ", daily at " << clockTime(*task.dailyMinute);
    if (task.randomDelayMinutes > 0 && delayed)
        console.out << " and a random delay of up to " << task.randomDelayMinutes << " minutes";
    if (task.atLogon) console.out << ", at logon";
    console.out << (task.system ? ", as the system account" : ", as the current user") << console.answerEnd;
    if (task.randomDelayMinutes > 0 && !delayed)
        console.err << "zeltoupdate schedule: this Task Scheduler cannot delay a run at random: the task runs at "
                    << clockTime(*task.dailyMinute) << "\n";
    return exitcode::ok;
}

int show(TaskScheduler& scheduler, const Console& console) {
    const auto report = scheduler.describe(kTaskFolder, kTaskName);
    if (!report) {
        console.out << "task " << kTaskPath << ": not installed" << console.answerEnd;
        return exitcode::ok;
    }
    console.out << "task " << kTaskPath << console.answerEnd;
    console.out << "  command: " << report->command << console.answerEnd;
    if (!report->account.empty()) console.out << "  runs as: " << report->account << console.answerEnd;
    for (const TaskTrigger& trigger : report->triggers)
        console.out << "  trigger: " << describeTrigger(trigger) << console.answerEnd;
    console.out << "  next run: " << (report->nextRun.empty() ? "none planned" : report->nextRun) << console.answerEnd;
    if (report->lastRun.empty()) {
        console.out << "  last run: never" << console.answerEnd;
    } else {
        // The last result is shown both as a decimal number and as its hexadecimal result code.
        console.out << "  last run: " << report->lastRun << ", result " << report->lastResult << " ("
                    << hexCode(static_cast<HResult>(report->lastResult)) << ")" << console.answerEnd;
    }
    return exitcode::ok;
}

}  // namespace

int scheduleCommand(TaskScheduler& scheduler, const Command& command, const std::string& programPath,
                    const Console& console) {
    try {
        switch (command.scheduleAction) {
            case ScheduleAction::Install: return install(scheduler, command, programPath, console);
            case ScheduleAction::Remove:
                if (scheduler.deleteTask(kTaskFolder, kTaskName))
                    console.out << "task " << kTaskPath << " removed" << console.answerEnd;
                else
                    console.out << "task " << kTaskPath << ": not installed" << console.answerEnd;
                return exitcode::ok;
            case ScheduleAction::Show: return show(scheduler, console);
        }
    } catch (const ComError& e) {
        console.err << "zeltoupdate schedule: " << e.what() << "\n";
    }
    // Reached after a ComError, and also when the action matches none of the three cases.
    return exitcode::failed;
}

}  // namespace zu::cli
