#include "service_namespace.h"

#include "cli_errors.h"
#include "tavrik/settings.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A URI scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
bool hasScheme(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(uri[0])) return false;
    for (char c : uri.substr(1, colon - 1))
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// A blank would end the URI; a control character or a double quote would
// break the quoted SOAPAction header the namespace is written into.
bool holdsUnsendable(std::string_view uri) {
    for (unsigned char c : uri)
        if (c <= ' ' || c == 0x7f || c == '"') return true;
    return false;
}

bool endsInSlash(std::string_view text) { return !text.empty() && text.back() == '/'; }

}  // namespace

std::string checkedNamespace(std::string given, std::string_view source, bool fixedAddress) {
    if (given.empty()) throw UsageError(std::string(source) + " is empty; give the service namespace, a URI");
    if (holdsUnsendable(given))
        // Not repeated: a line break in it would break the message's one line.
        throw UsageError(std::string(source) +
                         " holds a blank, a control character or a double quote; a namespace has none");
    if (!hasScheme(given))
        throw UsageError(std::string(source) + " '" + given + "'" +
                         " is no absolute URI; a namespace begins with its scheme, as in " +
                         std::string(tavrik::settings::serviceNamespace));
    if (fixedAddress && !endsInSlash(given)) given += '/';
    return given;
}

std::string describedNamespace(const std::string& given, std::string_view source, const std::string& described) {
    if (given.empty()) return described.empty() ? std::string(tavrik::settings::serviceNamespace) : described;
    const auto bare = [](std::string_view text) { return endsInSlash(text) ? text.substr(0, text.size() - 1) : text; };
    if (!described.empty() && given != described && bare(given) == bare(described))
        throw UsageError(std::string(source) + " '" + given + "' differs from the description's namespace '" +
                         described + "' only by its trailing '/'; give '" + described + "' or leave it out");
    return given;
}
