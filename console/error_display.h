// How the window shows an error that ended an action: one modal box with the
// program's title as caption, the error icon and an OK button. The box itself
// is reached through one replaceable display function, so that tests can see
// what would be shown without a person to close it.
#pragma once

#include <exception>
#include <functional>

#include <QString>

#include "error_text.h"

class QWidget;

// The program file's name up to its first period, every character after the
// first in lower case ("SmsDemo.exe" gives "Smsdemo").
QString programTitle(const QString& programFile);
// The title of the running program.
QString programTitle();

using ErrorDisplay = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;
// Replaces the display function; returns the one in use before.
ErrorDisplay setErrorDisplay(ErrorDisplay display);

// Shows the error through the display function; a silent error shows nothing.
void showError(QWidget* parent, const std::exception& error);
// For an exception that carries no message of its own.
void showUnknownError(QWidget* parent);
