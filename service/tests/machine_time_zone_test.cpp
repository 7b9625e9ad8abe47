// The machine's zone follows TZ as the C library reads it, and /etc/localtime
// without it. Each case runs in a child process that sets TZ for itself, so
// the test process's own environment never changes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "named_time_zone.h"
#include "tavrik/date_time.h"
#include "tavrik/errors.h"
#include "tavrik/machine_time_zone.h"
#include "tavrik/regional_format.h"
#include "time/civil_calendar.h"

namespace tavrik {
namespace {

// Runs body in a child with TZ set to tz (unset when null) and returns what
// it produced, or the message of the Error it raised.
std::string inChild(const char* tz, const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "(no pipe)";
    const pid_t pid = fork();
    if (pid < 0) return "(no child)";
    if (pid == 0) {
        close(fds[0]);
        if (tz)
            setenv("TZ", tz, 1);
        else
            unsetenv("TZ");
        std::string out;
        try {
            out = body();
        } catch (const Error& e) {
            out = std::string("error: ") + e.what();
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child of TZ=" << (tz ? tz : "(unset)");
    return out;
}

// A value set from the reading with the zone in force (the machine's).
std::string setText(const LocalDateTime& reading) {
    setRegionalFormat(RegionalFormat{});
    DateTimeValue value;
    value.setFromLocal(reading);
    return value.text();
}

struct TzCase {
    const char* tz;
    LocalDateTime reading;
    const char* result;  // the text set, or "error: " and the message
};

void PrintTo(const TzCase& c, std::ostream* os) { *os << "TZ=" << c.tz << " -> " << c.result; }

class MachineZoneFollowsTz : public ::testing::TestWithParam<TzCase> {};

TEST_P(MachineZoneFollowsTz, WhenSettingFromLocal) {
    EXPECT_EQ(inChild(GetParam().tz, [] { return setText(GetParam().reading); }), GetParam().result);
}

constexpr LocalDateTime kMay{2024, 5, 1, 14, 3, 7, 45};
// A POSIX rule with no zone file behind it: US Eastern time.
constexpr const char* kEasternRule = "EST5EDT,M3.2.0,M11.1.0";

INSTANTIATE_TEST_SUITE_P(
    Values, MachineZoneFollowsTz,
    ::testing::Values(
        TzCase{"Asia/Tehran", kMay, "2024-05-01T14:03:07.045+03:30"},
        TzCase{":Asia/Tehran", kMay, "2024-05-01T14:03:07.045+03:30"},
        TzCase{"<+0330>-3:30", kMay, "2024-05-01T14:03:07.045+03:30"}, TzCase{"UTC", kMay, "2024-05-01T14:03:07.045Z"},
        TzCase{"UTC0", kMay, "2024-05-01T14:03:07.045Z"},
        TzCase{"America/Bogota", kMay, "2024-05-01T14:03:07.045-05:00"},
        TzCase{"<-05>5", kMay, "2024-05-01T14:03:07.045-05:00"},
        TzCase{kEasternRule, kMay, "2024-05-01T14:03:07.045-04:00"},
        TzCase{kEasternRule, {2024, 1, 15, 12, 0, 0, 0}, "2024-01-15T12:00:00.000-05:00"},
        TzCase{kEasternRule, {2024, 11, 3, 1, 30, 0, 0}, "2024-11-03T01:30:00.000-05:00"},
        TzCase{kEasternRule,
               {2024, 3, 10, 2, 30, 0, 0},
               "error: The given \"2024-03-10 02:30:00\" local time is invalid (situated within the missing "
               "period prior to DST)."},
        TzCase{"Europe/Berlin", {2024, 10, 27, 2, 30, 0, 0}, "2024-10-27T02:30:00.000+01:00"},
        TzCase{"Europe/Berlin",
               {2024, 3, 31, 2, 30, 0, 0},
               "error: The given \"2024-03-31 02:30:00\" local time is invalid (situated within the missing "
               "period prior to DST)."}));

TEST(MachineZone, ConvertsTheInstantWithTz) {
    const auto local = [](const char* text) {
        DateTimeValue value;
        value.takeText(text);
        const LocalDateTime r = value.toLocal();
        return std::to_string(r.year) + "-" + std::to_string(r.month) + "-" + std::to_string(r.day) + " " +
               std::to_string(r.hour) + ":" + std::to_string(r.minute) + ":" + std::to_string(r.second);
    };
    EXPECT_EQ(inChild("Asia/Tehran", [&] { return local("2024-05-01T10:00:00Z"); }), "2024-5-1 13:30:0");
    // Both sides of the overlap show the same clock reading.
    EXPECT_EQ(
        inChild(kEasternRule, [&] { return local("2024-11-03T05:30:00Z") + " " + local("2024-11-03T06:30:00Z"); }),
        "2024-11-3 1:30:0 2024-11-3 1:30:0");
}

TEST(MachineZone, ReadsTzAgainWhenItChanges) {
    EXPECT_EQ(inChild("Asia/Tehran",
                      [] {
                          const std::string first = setText(kMay);
                          setenv("TZ", "America/Bogota", 1);
                          return first + " " + setText(kMay);
                      }),
              "2024-05-01T14:03:07.045+03:30 2024-05-01T14:03:07.045-05:00");
}

// Without TZ the zone is the one /etc/localtime names.
TEST(MachineZone, UsesEtcLocaltimeWithoutTz) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
    const std::string path = target.string();
    const std::size_t at = path.find("zoneinfo/");
    if (error || at == std::string::npos) GTEST_SKIP() << "/etc/localtime names no zone";
    const NamedTimeZone zone(path.substr(at + 9));
    for (const LocalDateTime& reading : {kMay, LocalDateTime{2024, 1, 15, 12, 0, 0, 0}}) {
        DateTimeValue expected;
        expected.setFromLocal(reading, zone);
        EXPECT_EQ(inChild(nullptr, [&] { return setText(reading); }), expected.text());
    }
}

// The C library only converts instants, so the machine zone works out gaps
// and overlaps itself; it must agree with the time-zone database on them.
std::string describe(const TimeZone& zone, const LocalDateTime& reading) {
    const LocalReadingInfo info = zone.lookup(reading);
    std::string out = std::to_string(static_cast<int>(info.kind)) + " " + std::to_string(info.first.seconds);
    if (info.kind != LocalReadingInfo::Kind::unique) out += "/" + std::to_string(info.second.seconds);
    return out + (info.first.daylight ? "d" : "s") + (info.second.daylight ? "d" : "s") + ";";
}

class MachineZoneAgreesWithDatabase : public ::testing::TestWithParam<const char*> {};

TEST_P(MachineZoneAgreesWithDatabase, AroundEveryChange) {
    const NamedTimeZone named(GetParam());
    // Readings from 2013 to 2024: every 5 hours, and every 15 minutes
    // within a day of a change.
    std::vector<LocalDateTime> readings;
    const std::int64_t start = secondsFromCivil({2013, 1, 1, 0, 0, 0, 0});
    const std::int64_t end = secondsFromCivil({2025, 1, 1, 0, 0, 0, 0});
    for (std::int64_t t = start; t < end; t += 5 * 3600) {
        LocalDateTime reading;
        civilFromSeconds(t, reading);
        const bool nearChange = named.offsetAtInstant(t - 86400).seconds != named.offsetAtInstant(t + 86400).seconds;
        if (!nearChange) {
            readings.push_back(reading);
            continue;
        }
        for (std::int64_t u = t; u < t + 5 * 3600; u += 900) {
            civilFromSeconds(u, reading);
            readings.push_back(reading);
        }
    }
    std::string expected;
    for (const LocalDateTime& reading : readings) expected += describe(named, reading);
    EXPECT_EQ(inChild(GetParam(),
                      [&] {
                          const MachineTimeZone machine;
                          std::string out;
                          for (const LocalDateTime& reading : readings) out += describe(machine, reading);
                          return out;
                      }),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Zones, MachineZoneAgreesWithDatabase,
                         ::testing::Values("America/New_York", "Europe/Berlin", "Asia/Tehran", "Australia/Lord_Howe",
                                           "America/St_Johns", "Pacific/Chatham", "America/Bogota", "UTC",
                                           "Europe/Dublin", "Europe/Moscow"));

}  // namespace
}  // namespace tavrik
