#include "error_display.h"

#include <utility>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "tavrik/errors.h"

namespace {

void ShowMessageBox(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

ErrorDisplay& CurrentDisplay() {
    static ErrorDisplay display = ShowMessageBox;
    return display;
}

void Display(QWidget* parent, const QString& message) {
    CurrentDisplay()(parent, ProgramTitle(), ErrorBoxText(message));
}

}  // namespace

QString ProgramTitle(const QString& programFile) {
    QString title = QFileInfo(programFile).fileName();
    const qsizetype period = title.indexOf(QChar('.'));
    if (period >= 0) title.truncate(period);
    if (title.size() > 1) title = title.left(1) + title.mid(1).toLower();
    return title;
}

QString ProgramTitle() { return ProgramTitle(QCoreApplication::applicationFilePath()); }

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + QChar('.');
    return message;
}

ErrorDisplay SetErrorDisplay(ErrorDisplay display) { return std::exchange(CurrentDisplay(), std::move(display)); }

void ShowError(QWidget* parent, const std::exception& error) {
    if (dynamic_cast<const tavrik::SilentError*>(&error)) return;
    Display(parent, QString::fromUtf8(error.what()));
}

void ShowUnknownError(QWidget* parent) { Display(parent, QStringLiteral("An unexpected error ended the action")); }
