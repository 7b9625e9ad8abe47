#include "output_box.h"

#include <QPlainTextEdit>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

OutputBox::OutputBox(QPlainTextEdit& edit) : edit_(edit) {
    shown_ = edit_.toPlainText();
    text_ = shown_;
    text_.replace(QChar('\n'), kCrLf);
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
    edited.replace(QChar('\n'), kCrLf);
    return edited;
}

void OutputBox::addLine(const QString& line) {
    const QString current = text();
    if (current.isEmpty() || current.endsWith(kCrLf))
        setText(current + line + kCrLf);
    else if (line.isEmpty())
        setText(current + kCrLf + kCrLf);
    else
        setText(current + kCrLf + line);
}

void OutputBox::addList(const QStringList& items) {
    for (const QString& item : items) {
        setText(text() + item);
        addLine(QString());
    }
}
