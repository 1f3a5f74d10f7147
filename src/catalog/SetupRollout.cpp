/*
 * Implements the rollout decision and the parsers it rests on: percentages in hundredths, UTC
 * instants in whole seconds, ring names and percentage text. decideRollout applies channel, pin
 * and halt before any rollout arithmetic. It then lets unstaged setups and the early ring through,
 * and only after that parses the staging attributes. The bucket callback is reached last, for a
 * standard-ring machine whose effective share today is below 100%.
 */
#include "catalog/SetupRollout.h"

#include <algorithm>
#include <chrono>

#include "common/Text.h"

namespace zu {
namespace {

constexpr int kWhole = 10000;  // 100% in hundredths
// Seconds in a day; whole days since rolloutStart are counted by integer division by this.
constexpr std::int64_t kDay = 86400;
constexpr const char* kStable = "stable";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The attribute that does not read, as the reason names it; none when all read.
std::optional<std::string> unreadable(const SetupRolloutAttributes& s) {
    if (s.rollout && !percentHundredths(*s.rollout)) return "rollout \"" + *s.rollout + "\" is not a percentage";
    if (s.rolloutPerDay && !percentHundredths(*s.rolloutPerDay))
        return "rolloutPerDay \"" + *s.rolloutPerDay + "\" is not a percentage";
    if (s.rolloutStart && !utcInstant(*s.rolloutStart))
        return "rolloutStart \"" + *s.rolloutStart + "\" is not a UTC time YYYY-MM-DDThh:mm:ssZ";
    return std::nullopt;
}

bool channelTaken(const std::string& channel, const std::vector<std::string>& taken) {
    // "stable" is taken whatever the policy lists, and every comparison ignores ASCII case.
    if (equalsIgnoreAsciiCase(channel, kStable)) return true;
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return equalsIgnoreAsciiCase(t, channel); });
}

RolloutVerdict heldBack(std::string reason) { return {false, std::move(reason)}; }

}  // namespace

bool isStaged(const SetupRolloutAttributes& s) { return s.rollout || s.rolloutStart || s.rolloutPerDay; }

std::optional<int> percentHundredths(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // The shape is checked before the digits: one to three whole digits, and after a dot one or
    // two fraction digits, so "25." and "1000" fail here.
    if (whole.empty() || whole.size() > 3 || (dot != std::string_view::npos && (fraction.empty() || fraction.size() > 2)))
        return std::nullopt;
    int value = 0;
    for (char c : whole) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    value *= 100;
    // The first fraction digit counts tenths of a percent (10 hundredths) and the second counts
    // hundredths: "2.5" gives 200 + 50 = 250, and "99.99" gives 9900 + 90 + 9 = 9999.
    int scale = 10;
    for (char c : fraction) {
        if (!isDigit(c)) return std::nullopt;
        value += (c - '0') * scale;
        scale /= 10;
    }
    // Three whole digits allow values up to 999.99, so the range is closed here: "100.5" (10050)
    // fails.
    if (value > kWhole) return std::nullopt;
    return value;
}

bool hasUtcShape(std::string_view text) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] == 'd' ? !isDigit(text[i]) : text[i] != kShape[i]) return false;
    return true;
}

std::optional<std::int64_t> utcInstant(std::string_view text) {
    if (!hasUtcShape(text)) return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    using namespace std::chrono;
    const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                              day(static_cast<unsigned>(number(8, 2)))};
    const int hours = number(11, 2), minutes = number(14, 2), seconds = number(17, 2);
    // date.ok() rejects days that do not exist, such as February 30, and a seconds field of 60 is
    // refused.
    if (!date.ok() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
    // sys_days counts days since the epoch, so one day plus one second after it gives 1 * 86400 +
    // 1 = 86401.
    return static_cast<std::int64_t>(sys_days(date).time_since_epoch().count()) * kDay + hours * 3600 + minutes * 60 +
           seconds;
}

UpdateRing ringNamed(std::string_view text) {
    // An empty or all-blank name is the standard ring; otherwise spaces and tabs are trimmed from
    // both ends.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return UpdateRing::Standard;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (equalsIgnoreAsciiCase(text, "early")) return UpdateRing::Early;
    if (equalsIgnoreAsciiCase(text, "late")) return UpdateRing::Late;
    return UpdateRing::Standard;
}

std::string percentText(int hundredths) {
    std::string text = decimal(hundredths / 100);
    if (const int fraction = hundredths % 100; fraction != 0)
        text += fraction % 10 == 0 ? "." + decimal(fraction / 10) : (fraction < 10 ? ".0" : ".") + decimal(fraction);
    return text;
}

std::optional<int> effectiveRollout(const SetupRolloutAttributes& s, std::int64_t nowUtc) {
    if (unreadable(s)) return std::nullopt;
    const int base = s.rollout ? *percentHundredths(*s.rollout) : kWhole;
    if (!s.rolloutStart) return base;
    const std::int64_t start = *utcInstant(*s.rolloutStart);
    if (nowUtc < start) return 0;
    const std::int64_t perDay = s.rolloutPerDay ? *percentHundredths(*s.rolloutPerDay) : 0;
    // Only whole days count. With rollout 10 (1000) and perDay 5 (500), three days and two hours
    // after the start gives 1000 + 500 * 3 = 2500.
    return static_cast<int>(std::min<std::int64_t>(kWhole, base + perDay * ((nowUtc - start) / kDay)));
}

RolloutVerdict decideRollout(const SetupRolloutAttributes& s, const MachineRolloutFacts& machine,
                             const BucketOf& bucketOf) {
    const std::string channel = s.channel.value_or(kStable);
    if (!channelTaken(channel, machine.channels)) return heldBack("channel " + channel + " not taken");
    // The pin is a prefix: pin "3." lets "3.1" through and holds back "4.0", and a setup with no
    // version is never held by a pin.
    if (!machine.pin.empty() && s.version && s.version->rfind(machine.pin, 0) != 0)
        return heldBack("pinned to " + machine.pin);
    if (s.halted && *s.halted != "0") return heldBack("halted");
    // The early ring takes a staged setup at once, even before its start or with attributes that
    // do not read.
    if (!isStaged(s) || machine.ring == UpdateRing::Early) return {};

    if (const auto fault = unreadable(s)) return heldBack("rollout: " + *fault);
    // Checked here rather than left to effectiveRollout, which would give 0, so that the reason
    // names the start.
    if (s.rolloutStart && machine.nowUtc < *utcInstant(*s.rolloutStart))
        return heldBack("rollout: starts " + *s.rolloutStart);
    const int effective = *effectiveRollout(s, machine.nowUtc);
    if (effective == kWhole) return {};
    // Late machines wait for the full 100% and never reach a bucket.
    if (machine.ring == UpdateRing::Late)
        return heldBack("rollout: ring late waits for 100% (now " + percentText(effective) + "%)");
    // Without a salt the setup's name is used, so setups with different names get independent
    // buckets.
    const std::optional<int> bucket = bucketOf(s.rolloutSalt.value_or(s.name));
    if (!bucket) return heldBack("rollout: no install id");
    // A bucket below the effective share is offered: at 2500 (25%), buckets 0 to 2499 get the
    // setup, 2500 out of 10000.
    if (*bucket >= effective) return heldBack("rollout: bucket " + decimal(*bucket) + " >= " + decimal(effective));
    return {};
}

}  // namespace zu
