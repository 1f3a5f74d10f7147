// The program's command line as a table: each line either parses into its command or
// fails with its one-line error and the usage that goes with it.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CommandLine.h"
#include "cli/ExitCodes.h"

namespace zu::cli {
namespace {

// Splits on whitespace with stream extraction, so runs of blanks collapse and an empty line gives
// no words at all. Quoting is not understood, which is why every path and URL in the tables is
// free of spaces.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Starts from a default Command with only the verb set, then lets the case's captureless lambda
// (converted to a function pointer) set just the fields it names. Every other field keeps its
// default, so the equality check also proves the parser left all other fields alone.
Command make(Verb verb, void (*fill)(Command&)) {
    Command c;
    c.verb = verb;
    fill(c);
    return c;
}

// A "--help" after a verb turns the whole line into Help for that verb, even with other options
// before it. "--url=value" and "--url value" both work, and the value keeps its "?" and "=" as
// written. Repeated "--setup" values collect in the order given, negative ids included.
TEST(CommandLineTest, GoodCommandLinesParseIntoTheirCommands) {
    const struct {
        const char* line;
        Command expected;
    } cases[] = {
        {"--help", make(Verb::Help, [](Command&) {})},
        {"help update", make(Verb::Help, [](Command& c) { c.helpFor = Verb::Update; })},
        {"check --catalog http://h/s --help", make(Verb::Help, [](Command& c) { c.helpFor = Verb::Check; })},
        {"products --url http://h/products", make(Verb::Products, [](Command& c) { c.productsUrl = "http://h/products"; })},
        {"products --url=http://h/p?a=b --name-msi Dic",
         make(Verb::Products, [](Command& c) {
             c.productsUrl = "http://h/p?a=b";
             c.nameMsi = "Dic";
         })},
        {"check --product Dic --catalog http://h/s",
         make(Verb::Check, [](Command& c) {
             c.catalogUrl = "http://h/s";
             c.productName = "Dic";
         })},
        {"check --catalog http://h/s --product Dic --version 3.0 --format table --why",
         make(Verb::Check, [](Command& c) {
             c.catalogUrl = "http://h/s";
             c.productName = "Dic";
             c.productVersion = "3.0";
             c.format = OutputFormat::Table;
             c.why = true;
         })},
        {"update --catalog http://h/s --download http://h/d?f= --product Dic --setup 3 --setup -2 --quiet",
         make(Verb::Update, [](Command& c) {
             c.catalogUrl = "http://h/s";
             c.downloadUrl = "http://h/d?f=";
             c.productName = "Dic";
             c.setups = {3, -2};
             c.quiet = true;
         })},
        {"update --catalog http://h/s --download http://h/d --upload http://h/u --product Dic --all --allow-uploads",
         make(Verb::Update, [](Command& c) {
             c.catalogUrl = "http://h/s";
             c.downloadUrl = "http://h/d";
             c.uploadUrl = "http://h/u";
             c.productName = "Dic";
             c.allSetups = true;
             c.allowUploads = true;
         })},
        {"run", make(Verb::Run, [](Command&) {})},
        {"run --quiet", make(Verb::Run, [](Command& c) { c.quiet = true; })},
        {"run --quiet --log C:\\logs\\zu.log", make(Verb::Run, [](Command& c) {
             c.quiet = true;
             c.logFile = "C:\\logs\\zu.log";
         })},
        {"run --check", make(Verb::Run, [](Command& c) {
             c.checkOnly = true;
             // With "--check" and no "--format", the expected command carries Table explicitly;
             // plain "run" leaves the format at Command's own default.
             c.format = OutputFormat::Table;
         })},
        {"run --check --format json", make(Verb::Run, [](Command& c) {
             c.checkOnly = true;
             c.format = OutputFormat::Json;
         })},
        {"schedule show", make(Verb::Schedule, [](Command& c) { c.scheduleAction = ScheduleAction::Show; })},
        {"schedule remove", make(Verb::Schedule, [](Command& c) { c.scheduleAction = ScheduleAction::Remove; })},
        {"schedule install --daily 03:05 --at-logon --system",
         make(Verb::Schedule, [](Command& c) {
             c.scheduleAction = ScheduleAction::Install;
             // dailyMinute counts minutes after midnight: 03:05 becomes 3 * 60 + 5 = 185.
             c.dailyMinute = 3 * 60 + 5;
             c.atLogon = true;
             c.system = true;
         })},
        {"schedule install --daily 23:59",
         make(Verb::Schedule, [](Command& c) {
             c.scheduleAction = ScheduleAction::Install;
             // 23:59 gives 1439, the largest accepted value; "24:00" is rejected in the table of
             // bad lines.
             c.dailyMinute = 23 * 60 + 59;
         })},
        {"schedule install --daily 03:00 --random-delay 60",
         make(Verb::Schedule, [](Command& c) {
             c.scheduleAction = ScheduleAction::Install;
             c.dailyMinute = 3 * 60;
             c.randomDelayMinutes = 60;
         })},
    };
    // ASSERT ends the test at the first line that fails to parse and prints the parser's error.
    // The comparison after it relies on Command's equality operator covering every field.
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parseCommandLine(words(c.line));
        ASSERT_TRUE(parsed.command.has_value()) << c.line << ": " << parsed.error;
        EXPECT_EQ(*parsed.command, c.expected) << c.line;
    }
}

// usageOf is nullopt whenever no verb was recognised: an empty line, an unknown word, an option
// where the verb belongs, or an unknown verb after "help". Once a verb is known, every error about
// its options names that verb and asks for its usage.
TEST(CommandLineTest, BadCommandLinesGiveOneLineAndTheUsageToShow) {
    // Holds the required options of update and ends with a space so cases can append the option
    // under test. On its own it gives neither "--setup" nor "--all", which is itself an error
    // case.
    const std::string update = "update --catalog http://h/s --download http://h/d --product Dic ";
    const struct {
        std::string line;
        std::string error;
        std::optional<Verb> usageOf;
    } cases[] = {
        {"", "zeltoupdate: no command given", std::nullopt},
        {"install", "zeltoupdate: unknown command 'install'", std::nullopt},
        {"--quiet", "zeltoupdate: unknown command '--quiet'", std::nullopt},
        {"help frobnicate", "zeltoupdate: unknown command 'frobnicate'", std::nullopt},
        {"products", "zeltoupdate products: '--url' is required", Verb::Products},
        {"products --url", "zeltoupdate products: option '--url' needs a value", Verb::Products},
        {"products --url=", "zeltoupdate products: option '--url' needs a value", Verb::Products},
        {"products --url http://h/p --quiet", "zeltoupdate products: unknown option '--quiet'", Verb::Products},
        {"products --url http://h/p extra", "zeltoupdate products: unexpected argument 'extra'", Verb::Products},
        {"check --catalog --product Dic", "zeltoupdate check: option '--catalog' needs a value", Verb::Check},
        {"check --catalog http://h/s", "zeltoupdate check: '--product' is required", Verb::Check},
        {"check --product Dic", "zeltoupdate check: '--catalog' is required", Verb::Check},
        {"check --catalog http://h/s --product Dic --format json",
         "zeltoupdate check: '--format' takes 'xml' or 'table', not 'json'", Verb::Check},
        {"check --catalog http://h/s --catalog http://h/t --product Dic",
         "zeltoupdate check: option '--catalog' given twice", Verb::Check},
        {"check --catalog http://h/s --product Dic --all", "zeltoupdate check: unknown option '--all'", Verb::Check},
        {update, "zeltoupdate update: give '--setup ID' (one or more) or '--all'", Verb::Update},
        {update + "--all --setup 1", "zeltoupdate update: give '--setup ID' or '--all', not both", Verb::Update},
        {update + "--setup x1", "zeltoupdate update: '--setup' takes a setup id from -32768 to 32767, not 'x1'",
         Verb::Update},
        {update + "--setup 32768", "zeltoupdate update: '--setup' takes a setup id from -32768 to 32767, not '32768'",
         Verb::Update},
        {update + "--all --allow-uploads", "zeltoupdate update: '--allow-uploads' needs '--upload URL'", Verb::Update},
        {update + "--all --quiet=yes", "zeltoupdate update: option '--quiet' takes no value", Verb::Update},
        {"update --catalog http://h/s --product Dic --all", "zeltoupdate update: '--download' is required",
         Verb::Update},
        {"run --all", "zeltoupdate run: unknown option '--all'", Verb::Run},
        {"run --format json", "zeltoupdate run: '--format' needs '--check'", Verb::Run},
        {"run --check --format xml", "zeltoupdate run: '--format' takes 'table' or 'json', not 'xml'", Verb::Run},
        {"schedule install --daily 03:00 --random-delay 1441",
         "zeltoupdate schedule: '--random-delay' takes minutes from 0 to 1440, not '1441'", Verb::Schedule},
        {"schedule install --daily 03:00 --random-delay 1h",
         "zeltoupdate schedule: '--random-delay' takes minutes from 0 to 1440, not '1h'", Verb::Schedule},
        {"schedule", "zeltoupdate schedule: say 'install', 'remove' or 'show'", Verb::Schedule},
        {"schedule start", "zeltoupdate schedule: unknown action 'start'", Verb::Schedule},
        {"schedule install", "zeltoupdate schedule: 'install' needs '--daily HH:MM', '--at-logon' or both",
         Verb::Schedule},
        {"schedule install --daily 24:00",
         "zeltoupdate schedule: '--daily' takes a time HH:MM from 00:00 to 23:59, not '24:00'", Verb::Schedule},
        {"schedule install --daily 3:00",
         "zeltoupdate schedule: '--daily' takes a time HH:MM from 00:00 to 23:59, not '3:00'", Verb::Schedule},
        {"schedule remove --system", "zeltoupdate schedule: unknown option '--system'", Verb::Schedule},
    };
    // Besides the message and usage, each error must be a single line (no '\n'), since the usage
    // text is shown separately.
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parseCommandLine(words(c.line));
        EXPECT_FALSE(parsed.command.has_value()) << c.line;
        EXPECT_EQ(parsed.error, c.error) << c.line;
        EXPECT_EQ(parsed.usageOf, c.usageOf) << c.line;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << c.line;
    }
}

// Help is left out: only verbs with their own options are required to have usage text starting
// "usage: <program> <verb name>" and containing the word "example".
TEST(CommandLineTest, EveryUsageShowsAnExample) {
    for (Verb verb : {Verb::Products, Verb::Check, Verb::Update, Verb::Run, Verb::Schedule}) {
        const std::string usage = usageText(verb);
        // rfind with position 0 only matches at index 0, so it returns 0 exactly when usage starts
        // with the prefix.
        EXPECT_EQ(usage.rfind(std::string("usage: zeltoupdate ") + verbName(verb), 0), 0u) << usage;
        EXPECT_NE(usage.find("example"), std::string::npos) << usage;
    }
}

// The cases rank the codes ok, restartNeeded, cancelled, installFailed from mildest to worst. Two
// pairs appear in both orders, so the result must not depend on which argument is which.
TEST(CommandLineTest, TheWorstUpdateResultWins) {
    using namespace exitcode;
    const struct {
        int a, b, worst;
    } cases[] = {
        {ok, ok, ok},
        {ok, restartNeeded, restartNeeded},
        {restartNeeded, cancelled, cancelled},
        {installFailed, cancelled, installFailed},
        {cancelled, installFailed, installFailed},
        {restartNeeded, ok, restartNeeded},
    };
    for (const auto& c : cases) EXPECT_EQ(worseUpdateExit(c.a, c.b), c.worst) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace zu::cli
