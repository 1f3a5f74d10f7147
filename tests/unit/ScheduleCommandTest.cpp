// `schedule` through the task scheduler port: the one task it registers, what `show`
// prints of it, removal, and the scheduler's refusals as exit 1 with their code.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "cli/ExitCodes.h"
#include "cli/ScheduleCommand.h"
#include "cli/TaskScheduler.h"
#include "common/ComError.h"

namespace zu::cli {
namespace {

// Stands in for the scheduler: tasks live in a map keyed by folder and name, so registering the
// same folder and name again overwrites rather than adds.
class MemoryScheduler final : public TaskScheduler {
public:
    std::map<std::string, TaskDefinition> tasks;  // "folder\name"
    // When set, registerTask throws ComError with this code before storing anything.
    std::optional<HResult> refuse;
    TaskReport report;  // what describe adds to a registered task

    bool delays = true;  // whether it can delay a run at random

    // Returns delays so the command can tell whether the random delay will be honoured.
    bool registerTask(const TaskDefinition& task) override {
        if (refuse) throw ComError(*refuse, "RegisterTaskDefinition");
        tasks[task.folder + "\\" + task.name] = task;
        return delays;
    }
    bool deleteTask(const std::string& folder, const std::string& name) override {
        return tasks.erase(folder + "\\" + name) == 1;
    }
    // Answers the same canned report for any registered task and nullopt otherwise, which show
    // prints as not installed.
    std::optional<TaskReport> describe(const std::string& folder, const std::string& name) override {
        if (!tasks.count(folder + "\\" + name)) return std::nullopt;
        return report;
    }
};

// Only the verb and action are set; the daily minute, logon and system choices keep what Command
// gives them until a test sets them.
Command schedule(ScheduleAction action) {
    Command c;
    c.verb = Verb::Schedule;
    c.scheduleAction = action;
    return c;
}

struct ScheduleTest : ::testing::Test {
    MemoryScheduler scheduler;
    std::ostringstream out, err;
    const std::string program = "C:\\Program Files\\Velmora\\ZeltoUpdate\\zeltoupdate.exe";
    // Each run uses one fixed program path, which install and show echo back in the command text.
    int run(const Command& c) { return scheduleCommand(scheduler, c, program, Console{out, err}); }
};

// Machines set up alike spread their daily runs over the random delay; a scheduler that
// cannot delay a run still gets the task, and the program says the run starts on time.
TEST_F(ScheduleTest, ADailyRunIsDelayedAtRandomWhereTheSchedulerCan) {
    Command install = schedule(ScheduleAction::Install);
    // 180 minutes past midnight, printed as 03:00 in the warning when no delay is possible.
    install.dailyMinute = 3 * 60;
    install.randomDelayMinutes = 60;
    for (const bool delays : {true, false}) {
        scheduler.delays = delays;
        // Both streams are cleared so each pass checks only its own messages.
        out.str("");
        err.str("");
        EXPECT_EQ(run(install), exitcode::ok);
        // The delay is kept in the registered task in both passes; only the message depends on
        // what registerTask returned.
        EXPECT_EQ(scheduler.tasks.begin()->second.randomDelayMinutes, 60);
        EXPECT_EQ(out.str().find("a random delay of up to 60 minutes") != std::string::npos, delays) << out.str();
        EXPECT_EQ(err.str().find("cannot delay a run at random: the task runs at 03:00") != std::string::npos, !delays)
            << err.str();
    }
}

TEST_F(ScheduleTest, InstallRegistersOneTaskThatRunsTheConfiguredProductsQuietly) {
    Command install = schedule(ScheduleAction::Install);
    install.dailyMinute = 3 * 60 + 5;
    install.atLogon = true;
    EXPECT_EQ(run(install), exitcode::ok);
    ASSERT_EQ(scheduler.tasks.size(), 1u);
    const TaskDefinition& task = scheduler.tasks.begin()->second;
    // 185 is the 3 * 60 + 5 minutes set above, printed as 03:05.
    EXPECT_EQ(task, (TaskDefinition{"\\Velmora", "ZeltoUpdate", program, "run --quiet", 185, true, false}));
    EXPECT_EQ(out.str(), "task \\Velmora\\ZeltoUpdate installed: " + program +
                             " run --quiet, daily at 03:05, at logon, as the current user\n");

    // Installing again replaces it.
    install.atLogon = false;
    install.system = true;
    EXPECT_EQ(run(install), exitcode::ok);
    ASSERT_EQ(scheduler.tasks.size(), 1u);
    EXPECT_TRUE(scheduler.tasks.begin()->second.system);
    EXPECT_FALSE(scheduler.tasks.begin()->second.atLogon);
}

TEST_F(ScheduleTest, ShowPrintsTriggersNextRunAndLastResult) {
    EXPECT_EQ(run(schedule(ScheduleAction::Show)), exitcode::ok);
    EXPECT_EQ(out.str(), "task \\Velmora\\ZeltoUpdate: not installed\n");

    Command install = schedule(ScheduleAction::Install);
    install.dailyMinute = 0;
    ASSERT_EQ(run(install), exitcode::ok);
    // The report gives triggers, command, user, next run, last run and last result; of the daily
    // trigger's start text only the time reaches the output.
    scheduler.report = {{{TriggerKind::Daily, "2026-01-01T03:00:00"}, {TriggerKind::Logon, ""}},
                        program + " run --quiet",
                        "ana",
                        "2026-12-14 03:00:00",
                        "2026-12-13 03:00:01",
                        1603};
    out.str("");
    EXPECT_EQ(run(schedule(ScheduleAction::Show)), exitcode::ok);
    // The last result is printed in decimal and as eight hex digits: 1603 is 6 * 256 + 4 * 16 + 3,
    // so 0x00000643.
    EXPECT_EQ(out.str(), "task \\Velmora\\ZeltoUpdate\n"
                         "  command: " + program + " run --quiet\n"
                         "  runs as: ana\n"
                         "  trigger: daily at 03:00\n"
                         "  trigger: at logon\n"
                         "  next run: 2026-12-14 03:00:00\n"
                         "  last run: 2026-12-13 03:00:01, result 1603 (0x00000643)\n");
}

TEST_F(ScheduleTest, RemoveDeletesTheTaskAndRefusalsExitOneWithTheirCode) {
    Command install = schedule(ScheduleAction::Install);
    install.atLogon = true;
    ASSERT_EQ(run(install), exitcode::ok);
    out.str("");
    EXPECT_EQ(run(schedule(ScheduleAction::Remove)), exitcode::ok);
    EXPECT_TRUE(scheduler.tasks.empty());
    EXPECT_EQ(out.str(), "task \\Velmora\\ZeltoUpdate removed\n");

    scheduler.refuse = 0x80070005;  // E_ACCESSDENIED: --system without administrator rights
    install.system = true;
    // A ComError from the scheduler becomes exit 1, with the failing call and its code in hex
    // written to err.
    EXPECT_EQ(run(install), exitcode::failed);
    EXPECT_EQ(err.str(), "zeltoupdate schedule: RegisterTaskDefinition (0x80070005)\n");
    // Still empty: the task was removed above and the refused registration stored nothing.
    EXPECT_TRUE(scheduler.tasks.empty());
}

}  // namespace
}  // namespace zu::cli
