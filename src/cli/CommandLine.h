#pragma once
// The program's command line, parsed without touching the machine: the command and its
// options, or the one-line error that goes before the usage text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zu::cli {

enum class Verb { Help, Products, Check, Update, Run, Schedule };
enum class OutputFormat { Xml, Table, Json };
enum class ScheduleAction { Install, Remove, Show };

struct Command {
    Verb verb = Verb::Help;
    // For Help: the command whose usage is asked for; none for the general usage.
    std::optional<Verb> helpFor;

    // products
    std::string productsUrl;
    std::string nameMsi;
    // check, update
    std::string catalogUrl;
    std::string productName;
    std::string productVersion;
    OutputFormat format = OutputFormat::Xml;
    // check: also say on stderr which setups this machine is offered, and why each one it
    // is not offered is held back (`--why`)
    bool why = false;
    // update
    std::string downloadUrl;
    std::string uploadUrl;
    std::vector<std::int16_t> setups;
    bool allSetups = false;
    bool allowUploads = false;
    // update, run
    bool quiet = false;
    // run: only what each configured product would get, read-only (`--check`)
    bool checkOnly = false;
    // products, check, update, run: a file that the run's log lines are appended to
    std::string logFile;
    // schedule
    ScheduleAction scheduleAction = ScheduleAction::Show;
    std::optional<int> dailyMinute;  // from --daily HH:MM: minutes after midnight
    int randomDelayMinutes = 0;      // from --random-delay N: each run starts within N minutes
    bool atLogon = false;
    bool system = false;

    bool operator==(const Command&) const = default;
};

struct ParsedCommandLine {
    std::optional<Command> command;
    // When no command: one line, without its line end.
    std::string error;
    // The command the error is about (its usage follows the error); none: the general one.
    std::optional<Verb> usageOf;
};

// `args` are the arguments after the program's name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The usage of the whole program, or of one command, with examples.
std::string usageText();
std::string usageText(Verb verb);

// "products", "check"...
const char* verbName(Verb verb);

}  // namespace zu::cli
