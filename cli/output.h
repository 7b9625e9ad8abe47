// Writing an answer: the window's own text with LF line ends, or one JSON
// document on one line.
#pragma once

#include <ostream>
#include <string>

#include <QString>

// The text, then a line break unless it is empty or already ends in one.
void printText(std::ostream& out, const QString& text);
void printDocument(std::ostream& out, const std::string& json);
