/*
 * Checks a Qt form against a table of expected controls: their kind, place, caption and tab order,
 * along with the form's scaling, key handling, endpoint settings and closing. The table holds
 * places for a 13-pixel text line; the geometry tests scale it by the line height of the form's
 * font and compare it with the live widgets, once per font face. The behaviour tests use a plainer
 * fixture with no added face. Both fixtures point the form at an unused local port, while the
 * endpoint tests build their own form and read its configuration back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "qt_printers.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "Unit1.h"
#include "loopback_server.h"
#include "tavrik/settings.h"

namespace {

// One expected child of the form. The geometry tests and the tab-order test share the table, so
// moving a row that takes focus also changes the expected tab order.
struct Control {
    const char* name;
    // Compared with the exact class name from the meta-object. "QLabel" also selects the looser
    // size check and keeps the row out of the tab order.
    const char* kind;
    QRect geometry;  // at 96 dots per inch, for a 13-pixel text line
    const char* caption;
};

// In tab order; the labels take no focus and come last.
const Control kControls[] = {
    {"GetCredit", "QPushButton", {8, 24, 121, 25}, "Get Credit"},
    {"Memo3", "QPlainTextEdit", {424, 24, 198, 116}, ""},
    {"GroupSms", "QPushButton", {135, 24, 128, 25}, "GroupSms"},
    {"PtpSms", "QPushButton", {269, 24, 151, 25}, "PtpSms"},
    {"GetReceiveSms", "QPushButton", {8, 55, 193, 25}, "GetReceiveSms"},
    {"GetSmsDelivery", "QPushButton", {8, 84, 121, 25}, "GetSmsDelivery"},
    {"GetDiscountCredit", "QPushButton", {202, 55, 218, 25}, "GetDiscountCredit"},
    {"GetPanelExpireDate", "QPushButton", {269, 84, 151, 25}, "GetPanelExpireDate"},
    {"ResetReceiveSmsVisitedStatus", "QPushButton", {8, 115, 193, 25}, "ResetReceiveSmsVisitedStatus"},
    {"GetSmsDeliveryWithClientId", "QPushButton", {202, 115, 218, 25}, "GetSmsDeliveryWithClientId"},
    {"GetSenderNumbers", "QPushButton", {135, 84, 128, 25}, "GetSenderNumbers"},
    {"EditUsername", "QLineEdit", {75, 157, 121, 21}, ""},
    {"EditPassword", "QLineEdit", {269, 157, 121, 21}, ""},
    {"EditSnderNumber", "QLineEdit", {501, 157, 121, 21}, ""},
    {"EditTestNumber", "QLineEdit", {75, 184, 121, 21}, ""},
    {"Label1", "QLabel", {8, 160, 52, 13}, "Username:"},
    {"Label2", "QLabel", {213, 160, 50, 13}, "Password:"},
    {"Label3", "QLabel", {417, 160, 78, 13}, "Sender Number:"},
    {"Label4", "QLabel", {8, 189, 61, 13}, "Test Number"},
};

// Reads the text from whichever property the widget's kind uses. Another kind gives "?", which no
// row expects, so the comparison fails instead of matching an empty caption.
QString caption(QWidget* widget) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText();
    return QStringLiteral("?");
}

// Multiplies by lineHeight / 13 in whole numbers, adding 6 before the division to round to the
// nearest pixel. At a line height of 16, 121 gives (1936 + 6) / 13 = 149; at 13 a value comes back
// unchanged. Division truncates toward zero, so the rounding is right only for values that are not
// negative, as those in the table are.
int scaled(int value, int lineHeight) { return (value * lineHeight + 13 / 2) / 13; }

// Position and size are rounded separately, so a far edge can differ by a pixel from its own
// scaled value. {8, 24, 121, 25} at 16 becomes {10, 30, 149, 31}.
QRect scaled(const QRect& r, int lineHeight) {
    return {scaled(r.x(), lineHeight), scaled(r.y(), lineHeight), scaled(r.width(), lineHeight),
            scaled(r.height(), lineHeight)};
}

// Should a key press a button after all, its call goes nowhere.
FormSettings nowhereSettings() {
    FormSettings settings = FormSettings::defaults();
    // The form uses the fixed address when it has no description, so this must be cleared for the
    // address set below to count.
    settings.descriptionLocation.clear();
    settings.address = "http://127.0.0.1:" + std::to_string(tavrik::test::LoopbackServer::unusedPort()) + "/";
    return settings;
}

class FormLayoutTest : public testing::Test {
protected:
    // googletest builds the fixture anew for every test, so text or focus left by one test does
    // not reach the next.
    TForm1 form{nowhereSettings()};

    // Gives null when no descendant has this name or the one that has it is not a T.
    template <typename T = QWidget> T* find(const char* name) { return form.findChild<T*>(QString::fromLatin1(name)); }
};

// A face file that Qt takes for the family it names for as long as this
// lives; none for an empty name.
class AddedFace {
public:
    explicit AddedFace(const std::string& file) {
        // addApplicationFont returns -1 on failure, the same value that stands for no file, so a
        // test that named a file has to check id() itself.
        if (!file.empty()) id_ = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    }
    ~AddedFace() {
        if (id_ >= 0) QFontDatabase::removeApplicationFont(id_);
    }
    // A copy would hold the same id and remove the font twice, or while the other object still
    // needed it.
    AddedFace(const AddedFace&) = delete;
    AddedFace& operator=(const AddedFace&) = delete;
    int id() const { return id_; }

private:
    int id_ = -1;
};

struct FaceCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and use only
    // characters that googletest accepts there.
    const char* name;
    const char* file;  // in tests/data/fonts, or empty for the installed faces
    int lineHeight;    // of a text line at an em of 11 pixels
};

// googletest finds this overload by argument-dependent lookup and shows the name in its messages
// instead of the bytes of the struct.
void PrintTo(const FaceCase& face, std::ostream* out) { *out << face.name; }

// The window drawn with the faces installed here (DejaVu's, whose line is 13
// pixels like Tahoma's) and with fixture faces named Tahoma: two whose line
// is 11 and 16 pixels, where the layout and the texts scale together, and one
// whose outline makes a 13-pixel line but which carries an 11-pixel bitmap
// strike with an 11-pixel line, which must not count.
class FormGeometryTest : public testing::TestWithParam<FaceCase> {
protected:
    static std::string facePath(const char* file) {
        return *file ? std::string(TAVRIK_TEST_DATA) + "/fonts/" + file : std::string();
    }

    // Must stay ahead of form. Members are built in order and destroyed in reverse, so the face is
    // registered before the form picks its font and is removed only after the form is gone.
    AddedFace face{facePath(GetParam().file)};
    TForm1 form{nowhereSettings()};
    // Needs the finished form, so it comes last. The other tests scale their expectations by this
    // measured value; the first test ties it to the figure in FaceCase, so that a wrong
    // measurement does not go unnoticed.
    int lineHeight = outlineLineHeight(form.font());

    template <typename T = QWidget> T* find(const char* name) { return form.findChild<T*>(QString::fromLatin1(name)); }
};

INSTANTIATE_TEST_SUITE_P(Faces, FormGeometryTest,
                         testing::Values(FaceCase{"Installed", "", 13}, FaceCase{"ShortLine", "short-line.ttf", 11},
                                         FaceCase{"TallLine", "tall-line.ttf", 16},
                                         FaceCase{"BitmapStrike", "bitmap-strike.ttf", 13}),
                         [](const testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

TEST_P(FormGeometryTest, TheLineHeightComesFromTheFacesOutlineMetrics) {
    if (*GetParam().file) {
        ASSERT_GE(face.id(), 0) << "the fixture face did not load";
        // QFontInfo reports the face really in use, not the one asked for. With the installed
        // faces another family may stand in for Tahoma, so that case skips the check.
        EXPECT_EQ(QFontInfo(form.font()).family(), QStringLiteral("Tahoma"));
    }
    EXPECT_EQ(lineHeight, GetParam().lineHeight);
}

TEST_P(FormGeometryTest, WindowHasItsNameCaptionSizeAndFont) {
    EXPECT_EQ(form.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tavrik Web Service Sample"));
    EXPECT_EQ(form.size(), QSize(scaled(630, lineHeight), scaled(227, lineHeight)));
    // This is the family asked for, which font() reports even when another face stands in, so it
    // holds for the installed faces too.
    EXPECT_EQ(form.font().family(), QStringLiteral("Tahoma"));
    // 8 points, scaled with the places.
    EXPECT_DOUBLE_EQ(form.font().pointSizeF(), 8.0 * lineHeight / 13);
    EXPECT_EQ(form.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::Window);
    EXPECT_FALSE(flags & Qt::MSWindowsFixedSizeDialogHint);
    // These bounds are Qt's defaults; with no fixed-size hint either, the user can resize the
    // window.
    EXPECT_EQ(form.minimumSize(), QSize(0, 0));
    EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(form.layout(), nullptr);  // controls keep their places on resize
}

TEST_P(FormGeometryTest, EveryControlHasItsKindPlaceAndCaption) {
    for (const Control& c : kControls) {
        QWidget* widget = find(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_STREQ(widget->metaObject()->className(), c.kind) << c.name;
        EXPECT_EQ(widget->parentWidget(), &form) << c.name;
        const QRect expected = scaled(c.geometry, lineHeight);
        if (std::string(c.kind) == "QLabel") {
            // A label keeps its place and grows to show its whole caption.
            EXPECT_EQ(widget->pos(), expected.topLeft()) << c.name;
            EXPECT_GE(widget->width(), std::max(expected.width(), widget->sizeHint().width())) << c.name;
            EXPECT_GE(widget->height(), std::max(expected.height(), widget->sizeHint().height())) << c.name;
        } else {
            EXPECT_EQ(widget->geometry(), expected) << c.name;
        }
        EXPECT_EQ(caption(widget), QString::fromLatin1(c.caption)) << c.name;
    }
}

// Labels may grow beyond their table size, and this sets the limit. At a 13-pixel line Label3
// starts at 417 and is 78 wide, which leaves 6 free pixels before EditSnderNumber at 501.
TEST_P(FormGeometryTest, NoLabelRunsIntoAnotherControl) {
    for (QLabel* label : form.findChildren<QLabel*>()) {
        // Direct children share one coordinate system with the labels. Inner widgets, such as the
        // viewport of Memo3, are placed relative to their own parent and could report false
        // overlaps.
        for (QWidget* other : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other == label) continue;
            EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                << label->objectName().toStdString() << " and " << other->objectName().toStdString();
        }
    }
}

TEST_P(FormGeometryTest, ControlsKeepTheirPlacesWhenTheWindowIsResized) {
    // Larger than the form at each line height tested, the largest being 775 by 279 at 16, so a
    // control tied to the right or bottom edge would move.
    form.resize(900, 500);
    for (const Control& c : kControls)
        EXPECT_EQ(find(c.name)->pos(), scaled(c.geometry, lineHeight).topLeft()) << c.name;
}

TEST_F(FormLayoutTest, OnlyThePasswordIsMaskedAndNoFieldIsLimited) {
    for (const char* name : {"EditUsername", "EditPassword", "EditSnderNumber", "EditTestNumber"}) {
        auto* edit = find<QLineEdit>(name);
        EXPECT_EQ(edit->echoMode(), std::string(name) == "EditPassword" ? QLineEdit::Password : QLineEdit::Normal)
            << name;
        // QLineEdit cuts text at its maxLength, 32767 by default, so this string comes back whole
        // only if the form raised the limit.
        const QString longText(100000, QChar('9'));
        edit->setText(longText);
        EXPECT_EQ(edit->text(), longText) << name;
    }
}

TEST_F(FormLayoutTest, OutputBoxWrapsWithoutScrollBarsAndCanBeEdited) {
    auto* memo = find<QPlainTextEdit>("Memo3");
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
}

TEST_F(FormLayoutTest, TabWalksTheControlsInOrderStartingOnGetCredit) {
    form.show();
    // Focus belongs to the active window; before activation focusWidget() can be null and the keys
    // would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    std::vector<std::string> expected;
    for (const Control& c : kControls) {
        if (std::string(c.kind) != "QLabel") expected.push_back(c.name);
    }
    expected.push_back(expected.front());  // after the last field, round again
    std::vector<std::string> visited;
    // Each pass records the focus and then moves it, so the first entry is the control focused on
    // opening. Memo3 is the second stop, and a QPlainTextEdit takes Tab as text by default, so the
    // walk gets past it only if Tab is set to change focus there.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        visited.push_back(focused->objectName().toStdString());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
    for (const Control& c : kControls) {
        if (std::string(c.kind) == "QLabel") {
            EXPECT_EQ(find(c.name)->focusPolicy(), Qt::NoFocus) << c.name;
        }
    }
}

TEST_F(FormLayoutTest, EnterInAFieldPressesNoButton) {
    // QSignalSpy is a QObject and can be neither copied nor moved, so the growing vector holds
    // pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QPushButton* button : form.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    }
    // Without this count the last loop would pass with nothing to check if no button were found.
    EXPECT_EQ(spies.size(), 10u);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const char* name : {"EditUsername", "EditPassword", "EditSnderNumber", "EditTestNumber"}) {
        QWidget* edit = find(name);
        edit->setFocus();
        // Key_Return is the main key and Key_Enter the one on the keypad; Qt reports them as
        // different keys.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
    }
    for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0);
}

TEST(ScaleForm, ScalesEveryControlAndTheWindowByTheLineHeightRatio) {
    QWidget form;
    form.resize(630, 227);
    QPushButton button(&form);
    button.setGeometry(8, 24, 121, 25);
    QLabel label(&form);
    label.setGeometry(417, 160, 78, 13);

    scaleForm(form, 13);
    EXPECT_EQ(button.geometry(), QRect(8, 24, 121, 25));

    // scaleForm starts from the present geometry, not from a remembered original, so calls
    // multiply. The button's width goes from 121 to 242 here, and the next call makes it 242 * 16
    // / 13 = 297.8, rounded to 298; from 121 it would have been 149.
    scaleForm(form, 26);
    EXPECT_EQ(form.size(), QSize(1260, 454));
    EXPECT_EQ(button.geometry(), QRect(16, 48, 242, 50));
    EXPECT_EQ(label.geometry(), QRect(834, 320, 156, 26));

    scaleForm(form, 16);  // 16/13, rounded to the nearest pixel
    EXPECT_EQ(button.geometry(), QRect(20, 59, 298, 62));
}

TEST(ScaleForm, ScalesTheFontWithThePlaces) {
    QWidget form;
    QFont font = form.font();
    font.setPointSize(8);
    form.setFont(font);
    // The label sets no font of its own, so its size shows whether the form's new font reaches the
    // children.
    QLabel label(&form);
    scaleForm(form, 13);
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 8.0);
    scaleForm(form, 11);
    // About 6.77 points; a size rounded to whole points would fail.
    EXPECT_DOUBLE_EQ(form.font().pointSizeF(), 8.0 * 11 / 13);
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 8.0 * 11 / 13);
}

TEST(FormInvoker, TakesTheEndpointFromTheProvidersServiceDescription) {
    TForm1 form;
    EXPECT_TRUE(form.HTTPRIO1.charsetInContentType());
    EXPECT_EQ(form.HTTPRIO1.descriptionLocation(),
              std::string("http://") + tavrik::settings::providerHost + ":1370/TavrikWebservice.svc?wsdl");
    // A service description can hold several services, each with named ports that carry the
    // addresses, so it takes both names to pick out the endpoint.
    EXPECT_EQ(form.HTTPRIO1.serviceName(), "TavrikWebservice");
    EXPECT_EQ(form.HTTPRIO1.portName(), "BasicHttpBinding_ITavrikWebservice");
}

TEST(FormInvoker, PostsToAFixedAddressWhenGivenNoDescription) {
    FormSettings settings = FormSettings::defaults();
    settings.descriptionLocation.clear();
    TForm1 form(settings);
    EXPECT_EQ(form.HTTPRIO1.address(), std::string("http://") + tavrik::settings::providerHost + ":" +
                                           std::to_string(tavrik::settings::providerPort) + "/TavrikWebservice.svc");
    EXPECT_EQ(form.HTTPRIO1.descriptionLocation(), "");
    EXPECT_TRUE(form.HTTPRIO1.charsetInContentType());
}

TEST_F(FormLayoutTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
    form.show();
    // The timer fires only once exec() runs the event loop. If the window closed earlier, exec()
    // would wait for a close that had already happened.
    QTimer::singleShot(0, &form, &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
