#include "error_text.h"

QString boundedMessage(const QString& message) {
    if (message.size() <= kErrorMessageCap) return message;
    qsizetype keep = kErrorMessageCap;
    if (message[keep - 1].isHighSurrogate()) --keep;
    return message.left(keep) + QChar(0x2026);
}

QString errorBoxText(const QString& message) {
    // A cut message ends in its ellipsis, with no period after it.
    if (message.size() > kErrorMessageCap) return boundedMessage(message);
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + QChar('.');
    return message;
}

QString unknownErrorMessage() { return QStringLiteral("An unexpected error ended the action"); }
