#include "output_box.h"

#include <QPlainTextEdit>

#include "output_lines.h"

OutputBox::OutputBox(QPlainTextEdit& edit) : edit_(edit) {
    shown_ = edit_.toPlainText();
    text_ = shown_;
    text_.replace(QChar('\n'), kCrLf.toString());
}

void OutputBox::clear() { setText(QString()); }

void OutputBox::setText(const QString& text) {
    text_ = text;
    edit_.setPlainText(text);
    shown_ = edit_.toPlainText();
}

QString OutputBox::text() const {
    const QString current = edit_.toPlainText();
    if (current == shown_) return text_;
    // The user edited the box: a line break typed there is a CR LF.
    QString edited = current;
    edited.replace(QChar('\n'), kCrLf.toString());
    return edited;
}

void OutputBox::addLine(const QString& line) {
    QString updated = text();
    appendLine(updated, line, kCrLf);
    setText(updated);
}

// The whole list is built on the text read once and set once: setting the
// box is what costs, and item by item it would cost once per item.
void OutputBox::addList(const QStringList& items) {
    if (items.isEmpty()) return;
    QString updated = text();
    appendList(updated, items, kCrLf);
    setText(updated);
}
