/*
 * Settles three network settings and hands the two durations to the invoker. For each setting
 * given() finds the first source that has it and keeps the source's name beside the text, so that
 * seconds() and retryCount() can say where a refused value came from. A setting without a source
 * keeps its initial 0, which applyNetworkLimits() skips. The retry count stays in the returned
 * NetworkLimits.
 */
#include "time_limits.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "cli_errors.h"

namespace {

// A day: far above any exchange that can still be of use, low enough that
// the milliseconds fit the library's type everywhere.
constexpr long kMaxSeconds = 86400;

struct Given {
    std::string value;
    std::string where;  // "--timeout", "TAVRIK_TIMEOUT", "profile [p] timeout"
};

// The first source with a value ends the search, even if that value later proves invalid: a
// mistyped option is reported, not silently replaced by the environment's setting.
std::optional<Given> given(const ParsedOptions& options, const Io& io, const Profile* profile, const char* option,
                           const char* variable) {
    if (const auto value = options.value(option)) return Given{*value, std::string("--") + option};
    if (const auto value = io.env(variable)) return Given{*value, variable};
    if (profile)
        if (const auto value = profile->value(option))
            return Given{*value, "profile [" + profile->name + "] " + option};
    return std::nullopt;
}

// Seconds as digits with at most three after a point ("2", "0.25"), above 0
// and at most a day.
std::chrono::milliseconds seconds(const Given& from) {
    long ms = 0;
    int decimals = -1;  // digits after the point so far; -1 before it
    bool valid = !from.value.empty() && from.value.size() <= 10;
    for (char c : from.value) {
        // Only the first point is taken here; a second one, or a fourth decimal, falls to the last
        // branch and spoils the value.
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9' && decimals < 3) {
            ms = ms * 10 + (c - '0');
            if (decimals >= 0) ++decimals;
        } else {
            valid = false;
        }
    }
    // Scales to milliseconds without floating point: "0.25" arrives as 25 with two decimals and is
    // multiplied once, giving 250; "2" has none and is multiplied three times, giving 2000.
    for (int d = std::max(decimals, 0); d < 3; ++d) ms *= 10;
    // Refusing "0" and "0.000" keeps zero free to mean "not given" in NetworkLimits.
    if (!valid || from.value == "." || ms <= 0 || ms > kMaxSeconds * 1000)
        throw UsageError(from.where + " '" + from.value + "' is not a number of seconds above 0 and at most " +
                         std::to_string(kMaxSeconds));
    return std::chrono::milliseconds(ms);
}

int retryCount(const Given& from) {
    int value = -1;
    const std::string& text = from.value;
    // from_chars stops at the first character that does not fit, so "3x" parses as 3 and only the
    // comparison of `end` refuses it. A number too large for int sets `error`; "-1" parses and
    // fails the range test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxRetries)
        throw UsageError(from.where + " '" + text + "' is not a whole number from 0 to " + std::to_string(kMaxRetries));
    return value;
}

}  // namespace

NetworkLimits chooseNetworkLimits(const ParsedOptions& options, const Io& io, const Profile* profile) {
    NetworkLimits limits;
    if (const auto connect = given(options, io, profile, "connect-timeout", "TAVRIK_CONNECT_TIMEOUT"))
        limits.connectTimeout = seconds(*connect);
    if (const auto deadline = given(options, io, profile, "timeout", "TAVRIK_TIMEOUT"))
        limits.deadline = seconds(*deadline);
    if (const auto retries = given(options, io, profile, "retries", "TAVRIK_RETRIES"))
        limits.retries = retryCount(*retries);
    return limits;
}

void applyNetworkLimits(tavrik::Invoker& invoker, const NetworkLimits& limits) {
    if (limits.connectTimeout.count() > 0) invoker.setConnectTimeout(long(limits.connectTimeout.count()));
    if (limits.deadline.count() > 0) invoker.setExchangeDeadline(long(limits.deadline.count()));
}
