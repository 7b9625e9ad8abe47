// What a screen reader hears of the window: each input and the output box
// has an accessible name and description, read through Qt's accessibility
// interface (what the AT-SPI bridge passes on), and the password field
// never gives away its text.
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <ostream>

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "Unit1.h"

namespace {

struct Spoken {
    const char* control;
    const char* name;
    const char* description;
};

const Spoken kSpoken[] = {
    {"EditUsername", "Username", "The account's user name at the provider"},
    {"EditPassword", "Password", "The account's password"},
    {"EditSnderNumber", "Sender Number", "The number the messages are sent from"},
    {"EditTestNumber", "Test Number", "The recipients' numbers, separated by commas"},
    {"Memo3", "Output", "The answer of the last call"},
};

void PrintTo(const Spoken& spoken, std::ostream* out) { *out << spoken.control; }

class FormAccessibilityTest : public testing::TestWithParam<Spoken> {
protected:
    // No call is made: nothing is clicked.
    TForm1 form;

    QAccessibleInterface* spoken(const char* name) {
        auto* widget = form.findChild<QWidget*>(QString::fromLatin1(name));
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }
};

TEST_P(FormAccessibilityTest, HasItsNameAndDescription) {
    QAccessibleInterface* control = spoken(GetParam().control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(GetParam().name));
    EXPECT_EQ(control->text(QAccessible::Description), QString::fromUtf8(GetParam().description));
    EXPECT_EQ(control->role(), QAccessible::EditableText);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FormAccessibilityTest, testing::ValuesIn(kSpoken),
                         [](const testing::TestParamInfo<Spoken>& info) { return std::string(info.param.control); });

TEST(FormAccessibility, ThePasswordIsNotSpoken) {
    TForm1 form;
    auto* password = form.findChild<QLineEdit*>(QStringLiteral("EditPassword"));
    ASSERT_NE(password, nullptr);
    password->setText(QStringLiteral("hunter2-secret"));
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(password);
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->text(QAccessible::Value).contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(control->state().passwordEdit);
}

}  // namespace
