/*
 * Checks that a form takes its regional formats from the locale function in its settings when it
 * is built, and again on a locale change event. The form's own values and those of
 * CurrentRegionalFormat are both compared.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QCoreApplication>
#include <QEvent>

#include "Unit1.h"
#include "tavrik/regional_format.h"

namespace {

TEST(FormRegional, ReadsTheRegionAtStartAndAgainWhenTheLocaleChanges) {
    const tavrik::ScopedRegionalFormat restore{tavrik::RegionalFormat{}};
    QLocale region(QStringLiteral("de_DE"));
    FormSettings settings = FormSettings::Defaults();
    // Captured by reference, so the assignment below is what the form's next reading gets.
    settings.regionalLocale = [&region] { return region; };
    TForm1 form(settings);
    EXPECT_EQ(form.Regional().dateSeparator, QStringLiteral("."));
    EXPECT_FALSE(form.Regional().twelveHour);
    EXPECT_EQ(tavrik::CurrentRegionalFormat().decimalSeparator, ",");

    region = QLocale(QStringLiteral("en_US"));
    EXPECT_EQ(form.Regional().dateSeparator, QStringLiteral("."));  // not before it is told
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers before it returns, so the form has already reread the region on the next
    // line.
    QCoreApplication::sendEvent(&form, &change);
    EXPECT_EQ(form.Regional().dateSeparator, QStringLiteral("/"));
    EXPECT_TRUE(form.Regional().twelveHour);
    EXPECT_EQ(tavrik::CurrentRegionalFormat().decimalSeparator, ".");
    EXPECT_EQ(tavrik::CurrentRegionalFormat().FormatDateTime({2024, 5, 1, 14, 3, 7, 0}), "5/1/24 2:03:07 PM");
}

TEST(FormRegional, DefaultsToTheSystemsRegion) {
    const tavrik::ScopedRegionalFormat restore{tavrik::RegionalFormat{}};
    TForm1 form;
    EXPECT_EQ(form.Regional().shortDatePattern, QLocale::system().dateFormat(QLocale::ShortFormat));
}

}  // namespace
