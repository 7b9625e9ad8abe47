#include "error_report.h"

#include "trace.h"
#include "window_texts.h"

std::string errorMessage(const std::exception& error, const Redactor& redactor) {
    const QString message = QString::fromUtf8(error.what());
    // The window shows nothing for a silent error; a script still needs a reason.
    const QString text = message.isEmpty() ? unknownErrorMessage() : errorBoxText(message);
    return redactor.text(text.toStdString());
}
