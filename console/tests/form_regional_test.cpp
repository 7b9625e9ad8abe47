/*
 * Checks that the form reads its region when built and again on a LocaleChange event, and that the
 * program-wide format follows.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QCoreApplication>
#include <QEvent>

#include "Unit1.h"
#include "tavrik/regional_format.h"

namespace {

TEST(FormRegional, ReadsTheRegionAtStartAndAgainWhenTheLocaleChanges) {
    // Declared first so that it is destroyed after the form, which changes the program-wide
    // format.
    const tavrik::ScopedRegionalFormat restore{tavrik::RegionalFormat{}};
    QLocale region(QStringLiteral("de_DE"));
    FormSettings settings = FormSettings::defaults();
    // Captures by reference, so a later assignment to region changes what the next read returns.
    settings.regionalLocale = [&region] { return region; };
    TForm1 form(settings);
    EXPECT_EQ(form.regional().dateSeparator, ".");
    EXPECT_FALSE(form.regional().twelveHour);
    EXPECT_EQ(tavrik::currentRegionalFormat().decimalSeparator, ",");

    region = QLocale(QStringLiteral("en_US"));
    EXPECT_EQ(form.regional().dateSeparator, ".");  // not before it is told
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers the event before it returns, so the checks below need no event loop.
    QCoreApplication::sendEvent(&form, &change);
    EXPECT_EQ(form.regional().dateSeparator, "/");
    EXPECT_TRUE(form.regional().twelveHour);
    EXPECT_EQ(tavrik::currentRegionalFormat().decimalSeparator, ".");
    EXPECT_EQ(tavrik::currentRegionalFormat().formatDateTime({2024, 5, 1, 14, 3, 7, 0}), "5/1/24 2:03:07 PM");
}

TEST(FormRegional, DefaultsToTheSystemsRegion) {
    const tavrik::ScopedRegionalFormat restore{tavrik::RegionalFormat{}};
    TForm1 form;
    EXPECT_EQ(form.regional().shortDatePattern, QLocale::system().dateFormat(QLocale::ShortFormat).toStdString());
}

}  // namespace
