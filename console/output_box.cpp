#include "output_box.h"

#include <QPlainTextEdit>

#include "output_lines.h"

namespace {

const QString kBoxBreak = QString::fromUtf8(kCrLf.data(), qsizetype(kCrLf.size()));

}  // namespace

OutputBox::OutputBox(QPlainTextEdit& edit) : edit_(edit) {
    shown_ = edit_.toPlainText();
    text_ = shown_;
    text_.replace(QChar('\n'), kBoxBreak);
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
    edited.replace(QChar('\n'), kBoxBreak);
    return edited;
}

void OutputBox::addLine(const QString& line) {
    std::string updated = text().toStdString();
    appendLine(updated, line.toStdString(), kCrLf);
    setText(QString::fromStdString(updated));
}

// The whole list is built on the text read once and set once: setting the
// box is what costs, and item by item it would cost once per item.
void OutputBox::addList(const QStringList& items) {
    if (items.isEmpty()) return;
    std::vector<std::string> lines;
    lines.reserve(std::size_t(items.size()));
    for (const QString& item : items) lines.push_back(item.toStdString());
    std::string updated = text().toStdString();
    appendList(updated, lines, kCrLf);
    setText(QString::fromStdString(updated));
}
