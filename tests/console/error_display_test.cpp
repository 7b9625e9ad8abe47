/*
 * Checks how an exception turns into an error box: the caption made from a program's file name,
 * the text made from the message, and the call that hands both to the installed display. The first
 * two tests run tables of cases straight through the text functions. The others use a fixture that
 * puts a recording lambda in place of the display, so that ShowError can be judged by the parent,
 * caption and text it passed on.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

#include "error_display.h"
#include "errors.h"

namespace {

TEST(ProgramTitle, CutsAtTheFirstPeriodAndLowersAllButTheFirstCharacter)
{
    const struct {
        const char* file;
        const char* title;
    } cases[] = {
        {"SmsDemo.exe", "Smsdemo"},
        {"/usr/local/bin/tavrikSoap", "tavriksoap"},
        {"TavrikSoap", "Tavriksoap"},
        {"My.Program.exe", "My"},
        {"X", "X"},
        {".hidden", ""},
        {"ÄÖÜ.bin", "Äöü"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramTitle(QString::fromUtf8(c.file)), QString::fromUtf8(c.title)) << c.file;
}

TEST(ErrorBoxText, AppendsAPeriodOnlyAfterACharacterAboveThePeriod)
{
    // The last character's code decides. The space (U+0020) and the line break (U+000A) lie below
    // '.' (U+002E), so nothing is added after them.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Not found", "Not found."},
        {"Done.", "Done."},
        {"Trailing space ", "Trailing space "},
        {"", ""},
        {"Code 7", "Code 7."},          // '7' is above '.'
        {"Path /", "Path /."},          // '/' is U+002F
        {"Minus -", "Minus -"},         // '-' is U+002D
        {"پیام", "پیام."},
        {"Ends in a line break\n", "Ends in a line break\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

class ErrorDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = SetErrorDisplay([this](QWidget* parent, const QString& caption, const QString& text) {
            shown.push_back({parent, caption, text});
        });
    }
    // The lambda holds this fixture's address, so it has to be replaced before the fixture is
    // destroyed.
    void TearDown() override { SetErrorDisplay(previous_); }

    struct Shown {
        QWidget* parent;
        QString caption, text;
    };
    std::vector<Shown> shown;
    QWidget window;

private:
    ErrorDisplay previous_;
};

TEST_F(ErrorDisplayTest, ShowsTheMessageUnderTheProgramsTitle)
{
    ShowError(&window, tavrik::RemoteFault("Authentication failed", "s:Client", "", ""));
    // The assertion ends the test here when nothing was recorded, since shown[0] needs an element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].parent, &window);
    EXPECT_EQ(shown[0].caption, ProgramTitle(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(shown[0].text, QStringLiteral("Authentication failed."));
}

TEST_F(ErrorDisplayTest, ReadsTheMessageAsUtf8)
{
    ShowError(&window, tavrik::Error("خطا"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("خطا."));
}

TEST_F(ErrorDisplayTest, SilentErrorShowsNothing)
{
    ShowError(&window, tavrik::SilentError());
    EXPECT_TRUE(shown.empty());
}

}  // namespace
