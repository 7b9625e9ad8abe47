// The window's region: the date and time display read from a Qt locale (the
// system's at start-up and on each change), handed to the shared formatter.
#pragma once

#include <QLocale>

#include "regional_display.h"

// The locale's short date and time patterns, decimal point, designators and
// month and day names.
RegionalSource regionalSourceFrom(const QLocale& locale);
RegionalSettings regionalSettingsFrom(const QLocale& locale);
