// The output box's operations, exactly as every action uses them. The box
// keeps CR LF line breaks, while Qt's text widgets keep their own paragraph
// form; so the text last written is held here and given back unchanged for as
// long as the user has not edited the box.
#pragma once

#include <QString>
#include <QStringList>

class QPlainTextEdit;

class OutputBox {
public:
    explicit OutputBox(QPlainTextEdit& edit);

    // The text becomes empty.
    void clear();
    // The whole text is replaced by the given one, unchanged.
    void setText(const QString& text);
    // The text exactly, CR LF breaks and any trailing CR LF included.
    QString text() const;
    // With X the text: X is empty or ends in CR LF gives X, S, CR LF;
    // otherwise X, CR LF, S, and one more CR LF when S is empty.
    void addLine(const QString& line);
    // The list pattern: for each item, the text followed by the item, then an
    // empty line added; every item thus ends up followed by a blank line.
    void addList(const QStringList& items);

private:
    QPlainTextEdit& edit_;
    QString text_;
    QString shown_;  // the widget's own form of text_, to notice the user's edits
};
