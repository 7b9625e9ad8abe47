#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QCoreApplication>
#include <QEvent>

#include "Unit1.h"

namespace {

TEST(FormRegional, ReadsTheRegionAtStartAndAgainWhenTheLocaleChanges)
{
    QLocale region(QStringLiteral("de_DE"));
    FormSettings settings = FormSettings::Defaults();
    settings.regionalLocale = [&region] { return region; };
    TForm1 form(settings);
    EXPECT_EQ(form.Regional().dateSeparator, QStringLiteral("."));
    EXPECT_FALSE(form.Regional().twelveHour);

    region = QLocale(QStringLiteral("en_US"));
    EXPECT_EQ(form.Regional().dateSeparator, QStringLiteral("."));  // not before it is told
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&form, &change);
    EXPECT_EQ(form.Regional().dateSeparator, QStringLiteral("/"));
    EXPECT_TRUE(form.Regional().twelveHour);
}

TEST(FormRegional, DefaultsToTheSystemsRegion)
{
    TForm1 form;
    EXPECT_EQ(form.Regional().shortDatePattern, QLocale::system().dateFormat(QLocale::ShortFormat));
}

}  // namespace
