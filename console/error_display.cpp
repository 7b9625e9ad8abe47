/*
 * Turns an exception into a caption and a text and hands both to one display function, which is
 * kept for the whole process and can be swapped at run time.
 */
#include "error_display.h"

#include <utility>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "tavrik/errors.h"

namespace {

void showMessageBox(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    // Without a parent there is no single window to block, so the box blocks the whole
    // application.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

// Returned by reference, so that setErrorDisplay can exchange the stored function itself.
ErrorDisplay& currentDisplay() {
    static ErrorDisplay display = showMessageBox;
    return display;
}

void display(QWidget* parent, const std::string& message) {
    currentDisplay()(parent, programTitle(), QString::fromStdString(errorBoxText(message)));
}

}  // namespace

QString programTitle(const QString& programFile) {
    QString title = QFileInfo(programFile).fileName();
    const qsizetype period = title.indexOf(QChar('.'));
    if (period >= 0) title.truncate(period);
    if (title.size() > 1) title = title.left(1) + title.mid(1).toLower();
    return title;
}

QString programTitle() { return programTitle(QCoreApplication::applicationFilePath()); }

ErrorDisplay setErrorDisplay(ErrorDisplay display) { return std::exchange(currentDisplay(), std::move(display)); }

void showError(QWidget* parent, const std::exception& error) {
    // The cast also matches types derived from SilentError.
    if (dynamic_cast<const tavrik::SilentError*>(&error)) return;
    display(parent, error.what());
}

void showUnknownError(QWidget* parent) { display(parent, unknownErrorMessage()); }
