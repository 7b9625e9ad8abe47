// The text shown for an error that ended an action: in the window's error
// box, and after "tavrik: " on the command-line client's standard error.
#pragma once

#include <QString>

// Messages longer than this many characters are cut: a fault string or a
// quoted value may be megabytes long, and showing it whole takes minutes.
inline constexpr qsizetype kErrorMessageCap = 4000;

// The message unchanged up to kErrorMessageCap characters; a longer one is
// cut there (never inside a surrogate pair) and ends in an ellipsis.
QString boundedMessage(const QString& message);

// The bounded message, with a period appended when the message was not cut,
// is not empty and its last character's code is above that of the period.
QString errorBoxText(const QString& message);

// Shown for an exception that carries no message of its own.
QString unknownErrorMessage();
