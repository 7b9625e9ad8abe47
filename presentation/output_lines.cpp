#include "output_lines.h"

void appendLine(QString& text, QStringView line, QStringView lineBreak) {
    if (text.isEmpty() || text.endsWith(lineBreak)) {
        text += line;
        text += lineBreak;
    } else {
        text += lineBreak;
        text += line;
        if (line.isEmpty()) text += lineBreak;
    }
}

void appendList(QString& text, const QStringList& items, QStringView lineBreak) {
    qsizetype length = text.size();
    for (const QString& item : items) length += item.size() + 2 * lineBreak.size();
    text.reserve(length);
    for (const QString& item : items) {
        text += item;
        appendLine(text, QStringView(), lineBreak);
    }
}
