/*
 * Checks the program's title and the error box, the box from two sides: first with a recorder in
 * its place, then with the real message box. The fixture installs the recorder before a test and
 * puts the earlier function back after it, so the last test, which uses no fixture, meets the
 * default display. That test drives the box from a timer, because showError does not return until
 * the box is closed.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "error_display.h"
#include "tavrik/errors.h"

namespace {

// The rows cover the edges: a directory is dropped, a name that starts with a period leaves an
// empty title, and a single letter stays as it is. The umlauts show that lowering works on
// characters, not bytes.
TEST(ProgramTitle, CutsAtTheFirstPeriodAndLowersAllButTheFirstCharacter) {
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
        EXPECT_EQ(programTitle(QString::fromUtf8(c.file)), QString::fromUtf8(c.title)) << c.file;
}

class ErrorDisplayTest : public testing::Test {
protected:
    void SetUp() override {
        // The lambda holds this, so it must not stay installed once the fixture is gone.
        previous_ = setErrorDisplay([this](QWidget* parent, const QString& caption, const QString& text) {
            shown.push_back({parent, caption, text});
        });
    }
    void TearDown() override { setErrorDisplay(previous_); }

    struct Shown {
        QWidget* parent;
        QString caption, text;
    };
    std::vector<Shown> shown;
    QWidget window;

private:
    ErrorDisplay previous_;
};

TEST_F(ErrorDisplayTest, ShowsTheMessageUnderTheProgramsTitle) {
    showError(&window, tavrik::RemoteFault("Authentication failed", "s:Client", "", ""));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].parent, &window);
    EXPECT_EQ(shown[0].caption, programTitle(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(shown[0].text, QStringLiteral("Authentication failed."));
}

TEST_F(ErrorDisplayTest, ReadsTheMessageAsUtf8) {
    showError(&window, tavrik::Error("خطا"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("خطا."));
}

TEST_F(ErrorDisplayTest, AHugeMessageIsShownCut) {
    std::string fault;
    fault.resize(10'000'000, 'x');
    showError(&window, tavrik::RemoteFault(fault, "s:Server", "", ""));
    ASSERT_EQ(shown.size(), 1u);
    // Ten million characters come out as kErrorMessageCap of them and one ellipsis, with no period
    // added.
    EXPECT_EQ(shown[0].text, QString(kErrorMessageCap, QChar('x')) + QChar(0x2026));
}

TEST_F(ErrorDisplayTest, SilentErrorShowsNothing) {
    showError(&window, tavrik::SilentError());
    EXPECT_TRUE(shown.empty());
}

// The display in use when no test replaces it: a real message box, closed
// here by pressing its button.
TEST(DefaultErrorDisplay, IsABoxModalToTheWindowWithTheErrorIconAndOneOkButton) {
    QWidget window;
    window.show();
    struct {
        bool found = false;
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        qsizetype buttons = 0;
        bool okButton = false;
        QWidget* parent = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
    } seen;
    int tries = 0;
    QTimer poll;
    poll.setInterval(10);
    // Runs inside the event loop of the box, which still serves timers. The values are copied
    // before the click, since the box no longer exists once showError returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            seen = {true,
                    box->windowTitle(),
                    box->text(),
                    box->icon(),
                    box->buttons().size(),
                    box->button(QMessageBox::Ok) != nullptr,
                    box->parentWidget(),
                    box->windowModality()};
            box->buttons().front()->click();
            poll.stop();
            return;
        }
        // A thousand rounds of 10 ms make about ten seconds.
        if (++tries > 1000) {  // no box came up: give up rather than wait forever
            poll.stop();
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        }
    });
    poll.start();
    showError(&window, tavrik::Error("The service is not available"));
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, programTitle());
    EXPECT_EQ(seen.text, QStringLiteral("The service is not available."));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.okButton);
    EXPECT_EQ(seen.parent, &window);
    EXPECT_EQ(seen.modality, Qt::WindowModal);
}

}  // namespace
