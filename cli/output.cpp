#include "output.h"

void printText(std::ostream& out, const QString& text) {
    const std::string bytes = text.toStdString();
    out << bytes;
    if (!bytes.empty() && bytes.back() != '\n') out << '\n';
}

void printDocument(std::ostream& out, const std::string& json) { out << json << '\n'; }
