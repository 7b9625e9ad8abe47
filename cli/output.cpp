#include "output.h"

void printText(std::ostream& out, const QString& text) {
    const std::string bytes = text.toStdString();
    out << bytes;
    if (!bytes.empty() && bytes.back() != '\n') out << '\n';
}

void printDocument(std::ostream& out, const std::string& json) { out << json << '\n'; }

QString itemLines(const QStringList& items) {
    QString out;
    for (const QString& item : items) {
        for (const QChar c : item) {
            if (c == u'\\')
                out += u"\\\\";
            else if (c == u'\n')
                out += u"\\n";
            else if (c == u'\r')
                out += u"\\r";
            else
                out += c;
        }
        out += u'\n';
    }
    return out;
}
