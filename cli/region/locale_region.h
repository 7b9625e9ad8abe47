// tavrik's region: the date and time display read from the C library's
// locale, as `date +%x` reads it, and handed to the formatter the window
// shares.
#pragma once

#include <clocale>

#include "regional_display.h"

// The locale of a program that calls setlocale(LC_ALL, ""): each category
// from LC_ALL, else its own variable (LC_TIME, LC_NUMERIC), else LANG; when
// the system lacks the data of any of them, the C locale, as the C library
// falls back. Never null.
locale_t environmentLocale();

// The locale's D_FMT and T_FMT (T_FMT_AMPM for %r) as the formatter's
// patterns, RADIXCHAR, AM_STR and PM_STR, and its month and day names, all
// in UTF-8. An empty D_FMT or T_FMT gives the C locale's, and so does a
// T_FMT with words between the hour and the minutes, which the formatter's
// one time separator cannot write.
RegionalSource regionalSourceFrom(locale_t locale);

RegionalSettings regionalSettingsFromEnvironment();
