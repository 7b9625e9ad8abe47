#include "error_report.h"

#include "cli_errors.h"
#include "trace.h"
#include "window_texts.h"

std::string errorMessage(const std::exception& error, const Redactor& redactor) {
    // The command line's own messages are not the window's.
    if (dynamic_cast<const UsageError*>(&error) || dynamic_cast<const LocalError*>(&error))
        return redactor.text(error.what());
    const QString message = QString::fromUtf8(error.what());
    // The window shows nothing for a silent error; a script still needs a reason.
    const QString text = message.isEmpty() ? unknownErrorMessage() : errorBoxText(message);
    return redactor.text(text.toStdString());
}
