/*
 * Parses the tool's arguments into a Command, or into an error message prefixed with the program
 * name and verb, together with the verb whose usage should be shown. Each verb has a table of
 * Option entries. An option's apply function writes into a Command field, either through a member
 * pointer (text, flag) or through a lambda that validates the value first. parseCommandLine picks
 * the verb and the schedule action, walks the remaining arguments against the verb's table, and
 * then checks the combination with missingPart. usageText gives the general help and each verb's
 * help.
 */
#include "cli/CommandLine.h"

#include <functional>
#include <set>

namespace zu::cli {
namespace {

// The prefix of every error message.
constexpr const char* kProgram = "zeltoupdate";
// The largest --random-delay accepted: one day in minutes.
constexpr int kMaxRandomDelay = 24 * 60;

// How one option sets the command; returns an error text (without the program's prefix)
// or nothing.
using Apply = std::function<std::optional<std::string>(Command&, const std::string&)>;

// The exact name matched against the argument, whether a value follows, and whether the option may
// be given more than once (only --setup may).
struct Option {
    const char* name;
    bool takesValue;
    bool repeatable;
    Apply apply;
};

// Stores the value in the given string member without checking it; duplicates are refused by the
// parser, not here.
Apply text(std::string Command::*member) {
    return [member](Command& c, const std::string& value) -> std::optional<std::string> {
        c.*member = value;
        return std::nullopt;
    };
}

// Sets the given bool member; the value passed is always empty because flags take none.
Apply flag(bool Command::*member) {
    return [member](Command& c, const std::string&) -> std::optional<std::string> {
        c.*member = true;
        return std::nullopt;
    };
}

// A decimal 16-bit setup id, as a page passes it to AddSetup.
std::optional<std::int16_t> setupId(const std::string& text) {
    // An optional leading minus, then one to five digits; a lone sign or an empty text fails. Five
    // digits fit in long, so "99999" reaches the range check and fails there, while "-32768"
    // passes.
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    if (i == text.size() || text.size() - i > 5) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// "HH:MM" (24-hour clock) as minutes after midnight.
std::optional<int> minuteOfDay(const std::string& text) {
    // Exactly two digits, a colon and two digits: "3:00" and "03:00:00" fail, and "03:00" gives
    // 180.
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    for (std::size_t i : {0u, 1u, 3u, 4u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    // "24:00" is refused, so results run from 0 to 1439.
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

// Options several verbs share, built once.
const Option kCatalog{"--catalog", true, false, text(&Command::catalogUrl)};
const Option kProduct{"--product", true, false, text(&Command::productName)};
const Option kVersion{"--version", true, false, text(&Command::productVersion)};
const Option kQuiet{"--quiet", false, false, flag(&Command::quiet)};
const Option kLog{"--log", true, false, text(&Command::logFile)};

// --format with the names it takes for one command.
Option formatOption(std::vector<std::pair<const char*, OutputFormat>> names) {
    // With xml and table, the value "json" fails with "'--format' takes 'xml' or 'table', not
    // 'json'".
    return {"--format", true, false, [names](Command& c, const std::string& v) -> std::optional<std::string> {
                std::string list;
                for (const auto& [name, format] : names) {
                    if (v == name) {
                        c.format = format;
                        return std::nullopt;
                    }
                    // The list is built during the scan but used only when no name matched, by
                    // which point it holds every name in order.
                    list += list.empty() ? std::string("'") + name + "'" : std::string(" or '") + name + "'";
                }
                return "'--format' takes " + list + ", not '" + v + "'";
            }};
}

// The option table for a verb; Help has none, and schedule's table is used only for install (see
// parseCommandLine).
std::vector<Option> optionsOf(Verb verb) {
    switch (verb) {
        case Verb::Products:
            return {{"--url", true, false, text(&Command::productsUrl)},
                    {"--name-msi", true, false, text(&Command::nameMsi)},
                    kLog};
        case Verb::Check:
            return {kCatalog, kProduct, kVersion,
                    formatOption({{"xml", OutputFormat::Xml}, {"table", OutputFormat::Table}}),
                    {"--why", false, false, flag(&Command::why)}, kLog};
        case Verb::Update:
            return {kCatalog,
                    {"--download", true, false, text(&Command::downloadUrl)},
                    {"--upload", true, false, text(&Command::uploadUrl)},
                    kProduct,
                    kVersion,
                    {"--setup", true, true, [](Command& c, const std::string& v) -> std::optional<std::string> {
                         const auto id = setupId(v);
                         if (!id) return "'--setup' takes a setup id from -32768 to 32767, not '" + v + "'";
                         // Each --setup appends, so repeated ids are kept, in argument order.
                         c.setups.push_back(*id);
                         return std::nullopt;
                     }},
                    {"--all", false, false, flag(&Command::allSetups)},
                    {"--allow-uploads", false, false, flag(&Command::allowUploads)},
                    kQuiet,
                    kLog};
        case Verb::Run:
            return {kQuiet,
                    {"--check", false, false, flag(&Command::checkOnly)},
                    formatOption({{"table", OutputFormat::Table}, {"json", OutputFormat::Json}}),
                    kLog};
        case Verb::Schedule:
            return {{"--daily", true, false, [](Command& c, const std::string& v) -> std::optional<std::string> {
                         const auto minute = minuteOfDay(v);
                         if (!minute) return "'--daily' takes a time HH:MM from 00:00 to 23:59, not '" + v + "'";
                         c.dailyMinute = minute;
                         return std::nullopt;
                     }},
                    {"--at-logon", false, false, flag(&Command::atLogon)},
                    {"--system", false, false, flag(&Command::system)},
                    {"--random-delay", true, false, [](Command& c, const std::string& v) -> std::optional<std::string> {
                         // Up to four digits; after a non-digit, digits stays false and minutes
                         // stops growing. "1441" fails on the range and "60" gives 60.
                         int minutes = 0;
                         bool digits = !v.empty() && v.size() <= 4;
                         for (char d : v) {
                             digits = digits && d >= '0' && d <= '9';
                             if (digits) minutes = minutes * 10 + (d - '0');
                         }
                         if (!digits || minutes > kMaxRandomDelay)
                             return "'--random-delay' takes minutes from 0 to 1440, not '" + v + "'";
                         c.randomDelayMinutes = minutes;
                         return std::nullopt;
                     }}};
        case Verb::Help:
            break;
    }
    return {};
}

// What a complete command must have; an error text or nothing.
std::optional<std::string> missingPart(const Command& c) {
    // The parser already refuses an empty option value, so an empty field here means the option
    // was not given.
    auto required = [](const std::string& value, const char* name) -> std::optional<std::string> {
        if (value.empty()) return std::string("'") + name + "' is required";
        return std::nullopt;
    };
    switch (c.verb) {
        case Verb::Products:
            return required(c.productsUrl, "--url");
        case Verb::Check:
            if (auto e = required(c.catalogUrl, "--catalog")) return e;
            return required(c.productName, "--product");
        case Verb::Update:
            if (auto e = required(c.catalogUrl, "--catalog")) return e;
            if (auto e = required(c.downloadUrl, "--download")) return e;
            if (auto e = required(c.productName, "--product")) return e;
            // --all and --setup exclude each other, and one of them is required.
            if (c.allSetups && !c.setups.empty()) return std::string("give '--setup ID' or '--all', not both");
            if (!c.allSetups && c.setups.empty()) return std::string("give '--setup ID' (one or more) or '--all'");
            if (c.allowUploads && c.uploadUrl.empty()) return std::string("'--allow-uploads' needs '--upload URL'");
            return std::nullopt;
        case Verb::Schedule:
            // remove and show need nothing, while install needs at least one trigger.
            if (c.scheduleAction == ScheduleAction::Install && !c.dailyMinute && !c.atLogon)
                return std::string("'install' needs '--daily HH:MM', '--at-logon' or both");
            return std::nullopt;
        case Verb::Run:
            // run's --format offers only table and json, so a format other than Xml came from
            // --format and is refused without --check.
            if (c.format != OutputFormat::Xml && !c.checkOnly) return std::string("'--format' needs '--check'");
            return std::nullopt;
        case Verb::Help:
            break;
    }
    return std::nullopt;
}

// Help is not in the list, so "help help" reports 'help' as an unknown command.
std::optional<Verb> verbNamed(const std::string& name) {
    for (Verb v : {Verb::Products, Verb::Check, Verb::Update, Verb::Run, Verb::Schedule})
        if (name == verbName(v)) return v;
    return std::nullopt;
}

// For Check and "x" the error is "zeltoupdate check: x", and without a verb it is "zeltoupdate:
// x"; usageOf tells the caller whose usage to show.
ParsedCommandLine failure(std::optional<Verb> verb, const std::string& message) {
    ParsedCommandLine parsed;
    parsed.error = std::string(kProgram) + (verb ? std::string(" ") + verbName(*verb) : std::string()) + ": " + message;
    parsed.usageOf = verb;
    return parsed;
}

ParsedCommandLine success(Command command) {
    ParsedCommandLine parsed;
    parsed.command = std::move(command);
    return parsed;
}

// helpFor with no verb asks for the general help.
Command helpCommand(std::optional<Verb> verb) {
    Command c;
    c.verb = Verb::Help;
    c.helpFor = verb;
    return c;
}

// Checked on the first argument, on schedule's second, and on every argument in option position. A
// token taken as an option's value is not checked, so "--product -h" names a product "-h".
bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "/?"; }

}  // namespace

// Help, and any value outside the listed ones, gives "help".
const char* verbName(Verb verb) {
    switch (verb) {
        case Verb::Products: return "products";
        case Verb::Check: return "check";
        case Verb::Update: return "update";
        case Verb::Run: return "run";
        case Verb::Schedule: return "schedule";
        case Verb::Help: break;
    }
    return "help";
}

// Expects the arguments without the program name, so args[0] is the verb.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return failure(std::nullopt, "no command given");
    if (isHelp(args[0])) return success(helpCommand(std::nullopt));
    // "help" alone gives the general help and "help VERB" gives the verb's help. Anything longer
    // is an error naming args[1], so "help check x" reports 'check' as unknown.
    if (args[0] == "help") {
        if (args.size() == 1) return success(helpCommand(std::nullopt));
        const auto verb = verbNamed(args[1]);
        if (!verb || args.size() > 2) return failure(std::nullopt, "unknown command '" + args[1] + "'");
        return success(helpCommand(verb));
    }
    // An unknown verb is reported without any verb's usage.
    const auto verb = verbNamed(args[0]);
    if (!verb) return failure(std::nullopt, "unknown command '" + args[0] + "'");

    Command command;
    command.verb = *verb;
    std::size_t first = 1;
    if (*verb == Verb::Schedule) {
        // The action comes first: schedule install|remove|show.
        if (args.size() > 1 && isHelp(args[1])) return success(helpCommand(verb));
        // A missing action and an unknown one get different messages; both show schedule's usage.
        const std::string action = args.size() > 1 ? args[1] : std::string();
        if (action == "install") command.scheduleAction = ScheduleAction::Install;
        else if (action == "remove") command.scheduleAction = ScheduleAction::Remove;
        else if (action == "show") command.scheduleAction = ScheduleAction::Show;
        else if (action.empty()) return failure(verb, "say 'install', 'remove' or 'show'");
        else return failure(verb, "unknown action '" + action + "'");
        first = 2;
    }
    // Only `schedule install` takes options.
    const std::vector<Option> options =
        *verb == Verb::Schedule && command.scheduleAction != ScheduleAction::Install ? std::vector<Option>{}
                                                                                      : optionsOf(*verb);
    // Names of non-repeatable options already given, kept to refuse duplicates.
    std::set<std::string> seen;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (isHelp(arg)) return success(helpCommand(verb));
        // --name=value is the same as --name value.
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" split, at the first '='. "--product=a=b" gives the
        // value "a=b", while "-x=1" is looked up whole.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const Option* option = nullptr;
        // Exact, case-sensitive comparison with the table's names.
        for (const Option& o : options)
            if (name == o.name) option = &o;
        if (!option) {
            // Any '-' argument not in this verb's table, even an option of another verb, is an
            // unknown option; other text is an unexpected argument.
            if (arg.rfind("-", 0) == 0) return failure(verb, "unknown option '" + name + "'");
            return failure(verb, "unexpected argument '" + arg + "'");
        }
        // The duplicate check comes before the value is read, so "--log a --log b" fails on the
        // second --log.
        if (!option->repeatable && !seen.insert(option->name).second)
            return failure(verb, std::string("option '") + option->name + "' given twice");
        std::string value;
        if (option->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else {
                // A following option is no value: "--catalog --product X" lacks the URL.
                if (i + 1 == args.size() || args[i + 1].rfind("--", 0) == 0)
                    return failure(verb, std::string("option '") + option->name + "' needs a value");
                value = args[++i];
            }
            // An empty value, whether inline ("--log=") or separate (""), is refused the same way.
            if (value.empty()) return failure(verb, std::string("option '") + option->name + "' needs a value");
        } else if (inlineValue) {
            // A flag written as "--quiet=1" is refused rather than having its value ignored.
            return failure(verb, std::string("option '") + option->name + "' takes no value");
        }
        // Each value is applied at once, so options set the Command in argument order and the
        // first one that fails ends parsing.
        if (auto error = option->apply(command, value)) return failure(verb, *error);
    }
    // Combination rules run only after every argument has been applied.
    if (auto missing = missingPart(command)) return failure(verb, *missing);
    // --format cannot set Xml for run, so an Xml format here was not chosen and becomes Table for
    // run --check.
    if (command.verb == Verb::Run && command.checkOnly && command.format == OutputFormat::Xml)
        command.format = OutputFormat::Table;
    return success(std::move(command));
}

// The general help: the commands, exit codes and the shared --log option.
std::string usageText() {
    return "usage: zeltoupdate <command> [options]\n"
           "\n"
           "commands:\n"
           "  products  the products catalogue reduced to the products installed here\n"
           "  check     the setups a product's catalogue offers this machine\n"
           "  update    downloads and installs chosen setups of one product\n"
           "  run       updates every product configured on this machine\n"
           "  schedule  installs, removes or shows the task that runs 'zeltoupdate run --quiet'\n"
           "\n"
           "'zeltoupdate <command> --help' describes a command, with examples.\n"
           "Exit codes: 0 done, 1 catalogue not obtained or not evaluated, 2 usage,\n"
           "10 nothing offered (check), 11 not installed (check),\n"
           "3010 restart needed, 1602 cancelled, 1603 failed (update, run).\n"
           "--log FILE (products, check, update, run) appends the run's log lines to FILE.\n";
}

// A verb's own usage with examples; Help falls back to the general text.
std::string usageText(Verb verb) {
    switch (verb) {
        case Verb::Products:
            return "usage: zeltoupdate products --url URL [--name-msi NAME] [--log FILE]\n"
                   "  Prints the products catalogue at URL reduced to the products installed on this\n"
                   "  machine (with --name-msi, only the product installed under that name).\n"
                   "  Exit 0; 1 when the catalogue cannot be fetched (message and code on stderr).\n"
                   "example:\n"
                   "  zeltoupdate products --url https://updates.example.com/products\n";
        case Verb::Check:
            return "usage: zeltoupdate check --catalog URL --product NAME [--version V] [--format xml|table]\n"
                   "                         [--why] [--log FILE]\n"
                   "  Prints the setups catalogue that this machine is offered for the product (the\n"
                   "  installed version unless --version is given); --format table prints one line per\n"
                   "  setup: id, name, size and title. --why also says on stderr each setup offered and\n"
                   "  why each one switched on is held back here (its channel, a pin, a halt, its rollout).\n"
                   "  Exit 0 when an enabled setup is offered, 10 when none is, 11 when no version of\n"
                   "  the product is installed, 1 when the catalogue could not be obtained or evaluated\n"
                   "  (an error answer's message id and text, and the reason, go to stderr).\n"
                   "examples:\n"
                   "  zeltoupdate check --catalog https://updates.example.com/setups --product Dic\n"
                   "  zeltoupdate check --catalog https://updates.example.com/setups --product Dic --format table\n"
                   "  zeltoupdate check --catalog https://updates.example.com/setups --product Dic --why\n";
        case Verb::Update:
            return "usage: zeltoupdate update --catalog URL --download URL [--upload URL] --product NAME\n"
                   "                          [--version V] (--setup ID ... | --all) [--allow-uploads] [--quiet]\n"
                   "                          [--log FILE]\n"
                   "  Evaluates the catalogue as 'check' does, then uploads (only with --allow-uploads),\n"
                   "  downloads and installs the chosen setups. --quiet shows no window: progress goes\n"
                   "  to stderr and a restart is left for later.\n"
                   "  Exit 0 installed (or nothing to do), 3010 restart needed, 1602 cancelled,\n"
                   "  1603 failed: a download, upload or installation (the reason on stderr).\n"
                   "examples:\n"
                   "  zeltoupdate update --catalog https://updates.example.com/setups\n"
                   "      --download \"https://updates.example.com/download?file=\" --product Dic --all --quiet\n"
                   "  zeltoupdate update --catalog https://updates.example.com/setups\n"
                   "      --download \"https://updates.example.com/download?file=\" --product Dic --setup 3 --setup 4\n";
        case Verb::Run:
            return "usage: zeltoupdate run [--quiet] [--log FILE]\n"
                   "       zeltoupdate run --check [--format table|json] [--log FILE]\n"
                   "  Updates every product configured under\n"
                   "  HKLM\\Software\\Velmora\\ZeltoUpdate\\Products\\<name> (CatalogURL, DownloadURL,\n"
                   "  UploadURL, AllowUploads) with every enabled setup, one product after the other;\n"
                   "  a product that is not installed is skipped.\n"
                   "  Exit: the worst of the products' codes (1603 > 1602 > 3010 > 0).\n"
                   "  --check changes nothing: it prints what each product would get (one line each, or\n"
                   "  JSON). Exit 0 when something is offered, 10 when nothing is, 1 when a catalogue\n"
                   "  could not be obtained or evaluated or an entry is incomplete.\n"
                   "examples:\n"
                   "  zeltoupdate run --quiet\n"
                   "  zeltoupdate run --check --format json\n";
        case Verb::Schedule:
            return "usage: zeltoupdate schedule install [--daily HH:MM] [--at-logon] [--system] [--random-delay MINUTES]\n"
                   "       zeltoupdate schedule remove\n"
                   "       zeltoupdate schedule show\n"
                   "  Registers, removes or shows the task \\Velmora\\ZeltoUpdate of the Task Scheduler,\n"
                   "  which runs 'zeltoupdate run --quiet' as the current user (with --system, as the\n"
                   "  system account: an administrator only); --random-delay starts each daily run at a\n"
                   "  random moment within that many minutes. 'show' prints its triggers, next run time\n"
                   "  and last result. Exit 0; 1 when the Task Scheduler refuses (the code on stderr).\n"
                   "examples:\n"
                   "  zeltoupdate schedule install --daily 03:00 --random-delay 60\n"
                   "  zeltoupdate schedule install --daily 12:30 --at-logon --system\n"
                   "  zeltoupdate schedule show\n";
        case Verb::Help:
            break;
    }
    return usageText();
}

}  // namespace zu::cli
