// tavrik's dates in each kind of region, as the program itself reads the C
// library's locale: the C and POSIX locales, a 24-hour region, a 12-hour one
// with designators, the order of LC_ALL, LC_TIME and LANG, and a region the
// system lacks. The regions are compiled by localedef into a folder of the
// test's own (LOCPATH), so that none need be installed; the `date` program
// in the same environment says what the C library itself writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "child_process.h"
#include "region/locale_region.h"
#include "region/strftime_pattern.h"
#include "scripted_answers.h"

namespace {

namespace fs = std::filesystem;

class TavrikRegions : public testing::Test {
protected:
    static void SetUpTestSuite() {
        locales_ = fs::temp_directory_path() / ("tavrik-regions-" + std::to_string(::getpid()));
        fs::create_directories(locales_);
        for (const char* region : {"de_DE", "en_US", "ja_JP"}) {
            const Finished made = Child({"/usr/bin/localedef", "-i", region, "-f", "UTF-8",
                                         (locales_ / (region + std::string(".UTF-8"))).string()})
                                      .wait();
            ASSERT_EQ(made.code, 0) << "localedef " << region << ": " << made.err;
        }
    }
    static void TearDownTestSuite() { fs::remove_all(locales_); }

    // The program run through env(1), which replaces LANG where the child's
    // own environment already sets it. With LOCPATH set, the C library's
    // newlocale keeps the list it splits the path into, a leak of its own
    // that the leak checker of a sanitized build would end the run for.
    static Finished run(std::vector<std::string> variables, const std::vector<std::string>& command,
                        const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argv{"/usr/bin/env", "LOCPATH=" + locales_.string(), "TZ=UTC",
                                      "ASAN_OPTIONS=detect_leaks=0"};
        argv.insert(argv.end(), variables.begin(), variables.end());
        argv.insert(argv.end(), command.begin(), command.end());
        return Child(argv, extraEnv).wait();
    }

    static inline fs::path locales_;
};

TEST_F(TavrikRegions, WriteTheExpiryAsTheCLibraryWritesTheRegionsDateAndTime) {
    const std::string expiry = "2030-03-20T23:59:59+03:30";
    const struct {
        std::vector<std::string> variables;
        const char* shown;
        bool timeAsDate = true;  // the time as date +%X writes it, else as +%T
    } cases[] = {
        {{}, "03/20/30 20:29:59"},  // the child's LANG=C.UTF-8
        {{"LC_ALL=C"}, "03/20/30 20:29:59"},
        {{"LC_ALL=POSIX"}, "03/20/30 20:29:59"},
        {{"LANG=de_DE.UTF-8"}, "20.03.2030 20:29:59"},
        {{"LC_TIME=de_DE.UTF-8"}, "20.03.2030 20:29:59"},
        {{"LANG=en_US.UTF-8"}, "03/20/2030 08:29:59 PM"},
        {{"LC_ALL=en_US.UTF-8", "LC_TIME=de_DE.UTF-8"}, "03/20/2030 08:29:59 PM"},
        {{"LANG=de_DE.UTF-8", "LC_TIME=en_US.UTF-8"}, "03/20/2030 08:29:59 PM"},
        // A region the system lacks, for any category: the C locale.
        {{"LC_ALL=xx_YY.UTF-8"}, "03/20/30 20:29:59"},
        {{"LANG=de_DE.UTF-8", "LC_NUMERIC=xx_YY.UTF-8"}, "03/20/30 20:29:59"},
        // The region's date; its clock writes words between hour, minutes
        // and seconds ("20時29分59秒"), which one time separator cannot, so
        // the time is the C locale's.
        {{"LANG=ja_JP.UTF-8"}, "2030\u5e7403\u670820\u65e5 20:29:59", false},
    };
    const std::string ns = tavrik::settings::serviceNamespace;
    for (const auto& c : cases) {
        std::string where;
        for (const std::string& variable : c.variables) where += variable + ' ';
        tavrik::test::LoopbackServer server;
        server.enqueue(
            xmlAnswer(200, "OK",
                      soapEnvelope("<GetPanelExpireDateResponse xmlns=\"" + ns + "\"><GetPanelExpireDateResult>" +
                                   expiry + "</GetPanelExpireDateResult></GetPanelExpireDateResponse>")));
        const Finished shown = run(
            c.variables, {TAVRIK_BINARY, "expiry"},
            {"TAVRIK_USERNAME=demo", "TAVRIK_PASSWORD=pw", "TAVRIK_ADDRESS=" + server.url("/TavrikWebservice.svc")});
        EXPECT_EQ(shown.code, 0) << where << shown.err;
        EXPECT_EQ(shown.out, std::string(c.shown) + "\n") << where;
        const Finished date = run(c.variables, {"/bin/date", "-d", expiry, c.timeAsDate ? "+%x %X" : "+%x %T"});
        EXPECT_EQ(shown.out, date.out) << where << "beside date(1)";
    }
}

// A region whose character set is not UTF-8 still gives UTF-8 names.
TEST_F(TavrikRegions, ReadsTheNamesOfARegionInItsOwnCharacterSet) {
    const Finished made =
        Child({"/usr/bin/localedef", "-i", "de_DE", "-f", "ISO-8859-1", (locales_ / "de_DE.ISO-8859-1").string()})
            .wait();
    ASSERT_EQ(made.code, 0) << made.err;
    ::setenv("LOCPATH", locales_.c_str(), 1);
    locale_t latin1 = nullptr;
    {
#ifdef __SANITIZE_ADDRESS__
        // The C library's own leak with LOCPATH set, as in run() above.
        const __lsan::ScopedDisabler keptByTheCLibrary;
#endif
        latin1 = newlocale(LC_ALL_MASK, "de_DE.ISO-8859-1", locale_t(nullptr));
    }
    ::unsetenv("LOCPATH");
    ASSERT_NE(latin1, locale_t(nullptr));
    const RegionalSource source = regionalSourceFrom(latin1);
    freelocale(latin1);
    EXPECT_EQ(source.names.months[2], "M\u00e4rz");
    EXPECT_EQ(source.names.shortDays[0], "So");
    EXPECT_EQ(source.decimalSeparator, ",");
    EXPECT_EQ(source.shortDatePattern, "dd.MM.yyyy");
    EXPECT_EQ(source.shortTimePattern, "HH:mm:ss");
}

TEST(FormatterPattern, TurnsTheCLibrarysFormatsIntoPatternLetters) {
    const struct {
        const char* format;
        const char* twelveHour;
        const char* pattern;
    } cases[] = {
        {"%m/%d/%y", "", "MM/dd/yy"},
        {"%d.%m.%Y", "", "dd.MM.yyyy"},
        {"%-d.%-m.%Y", "", "d.M.yyyy"},
        {"%e/%_m/%4Y", "", "d/MM/yyyy"},
        {"%D", "", "MM/dd/yy"},
        {"%F", "", "yyyy-MM-dd"},
        {"%a %d %b %Y", "", "ddd dd MMM yyyy"},
        {"%A, %B %d", "", "dddd, MMMM dd"},
        {"%d de %B de %Y", "", "dd' de 'MMMM' de 'yyyy"},
        {"%Y\u5e74%m\u6708%d\u65e5", "", "yyyy\u5e74MM\u6708dd\u65e5"},
        {"%Od/%Om/%EY", "", "dd/MM/yyyy"},  // alternative digits and eras: 0-9 and Gregorian
        {"%T", "", "HH:mm:ss"},
        {"%R", "", "HH:mm"},
        {"%k:%M", "", "H:mm"},
        {"%l:%M:%S %p", "", "h:mm:ss AP"},
        {"%r", "%I:%M:%S %p", "hh:mm:ss AP"},
        {"%r", "%p %I:%M:%S", "AP hh:mm:ss"},
        {"%Z %I:%M:%S %P", "", " hh:mm:ss ap"},  // the zone is left out
        {"%H%%%M", "", "HH%mm"},
        {"it's %H", "", "'it''s 'HH"},
        {"%H%", "", "HH"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatterPattern(c.format, c.twelveHour), c.pattern) << c.format;
}

}  // namespace
