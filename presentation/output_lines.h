// The line rules of the window's output box, on plain text, so that the
// window and the command-line client lay out their texts alike. The window
// breaks lines with CR LF; the command-line client passes LF.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

inline constexpr QStringView kCrLf = u"\r\n";
inline constexpr QStringView kLf = u"\n";

// Add line S: with X the text, X is empty or ends in the line break gives
// X, S, break; otherwise X, break, S, and one more break when S is empty.
void appendLine(QString& text, QStringView line, QStringView lineBreak);

// The list pattern: each item is appended to the text, then an empty line is
// added; every item thus ends up followed by a blank line. Linear in the
// length of the result.
void appendList(QString& text, const QStringList& items, QStringView lineBreak);
