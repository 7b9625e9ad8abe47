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

void OutputBox::Clear() { SetText(QString()); }

void OutputBox::SetText(const QString& text) {
    text_ = text;
    edit_.setPlainText(text);
    shown_ = edit_.toPlainText();
}

QString OutputBox::Text() const {
    const QString current = edit_.toPlainText();
    if (current == shown_) return text_;
    // The user edited the box: a line break typed there is a CR LF.
    QString edited = current;
    edited.replace(QChar('\n'), kCrLf);
    return edited;
}

void OutputBox::AddLine(const QString& line) {
    const QString current = Text();
    if (current.isEmpty() || current.endsWith(kCrLf))
        SetText(current + line + kCrLf);
    else if (line.isEmpty())
        SetText(current + kCrLf + kCrLf);
    else
        SetText(current + kCrLf + line);
}

void OutputBox::AddList(const QStringList& items) {
    for (const QString& item : items) {
        SetText(Text() + item);
        AddLine(QString());
    }
}
