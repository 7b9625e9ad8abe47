#include "error_report.h"

#include "cli_errors.h"
#include "tavrik/errors.h"
#include "trace.h"
#include "url_user_info.h"
#include "window_texts.h"

namespace {

constexpr std::string_view kInvalidUrl = "Invalid url '";
constexpr std::string_view kContentType = "Received content of invalid Content-Type setting: ";

// A parse error's reason, line number and source text, each on a line of
// its own, become one line without the source text, which may be anything
// the peer or the file held.
std::string parseErrorLine(const std::string& message, std::string_view what) {
    const std::size_t at = message.find("\nLine: ");
    if (at == std::string::npos) return {};
    std::string reason = message.substr(0, at);
    // The description's loader puts the parser's reason after its own words.
    const std::size_t inner = reason.find("Error [");
    if (inner != std::string::npos) reason.erase(0, inner + 7);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    std::string line;
    for (std::size_t i = at + 7; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i) line += message[i];
    return "cannot read " + std::string(what) + ": " + reason + (line.empty() ? "" : " (line " + line + ")");
}

// "HTTP/1.1 500 Internal Server Error" as "Internal Server Error (500)", or
// empty for a status below 400.
std::string errorStatus(std::string_view statusLine) {
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos || statusLine.size() < space + 4) return {};
    const std::string_view code = statusLine.substr(space + 1, 3);
    if (code < "400") return {};
    const std::string_view reason = statusLine.size() > space + 5 ? statusLine.substr(space + 5) : "";
    return (reason.empty() ? std::string("HTTP error") : std::string(reason)) + " (" + std::string(code) + ")";
}

}  // namespace

bool underErrorStatus(const std::exception& error, const CallWatch& watch) {
    return std::string_view(error.what()).rfind(kContentType, 0) == 0 &&
           dynamic_cast<const tavrik::HttpError*>(&error) == nullptr && !errorStatus(watch.statusLine).empty();
}

namespace {

// What is left of a message on several lines: its lines joined by a space.
std::string joinedLines(const std::string& text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

// The command line's own messages, whose continuation lines (a list of the
// items refused, indented) are meant.
bool isOwn(const std::exception& error) {
    return dynamic_cast<const UsageError*>(&error) || dynamic_cast<const LocalError*>(&error);
}

std::string windowMessage(const std::exception& error, const CallWatch& watch, bool descriptionMode) {
    // The command line's own messages are not the window's.
    if (isOwn(error)) return error.what();
    const std::string raw = error.what();
    // A description's address with user info: the library refuses it as no
    // http URL; the reason is the user info, and it is never repeated.
    if (raw.rfind(kInvalidUrl, 0) == 0) {
        const std::string url = raw.substr(kInvalidUrl.size(), raw.find('\'', kInvalidUrl.size()) - kInvalidUrl.size());
        if (holdsUserInfo(url)) return userInfoRefusal(url);
    }
    if (underErrorStatus(error, watch)) {
        const std::string status = errorStatus(watch.statusLine);
        {
            const std::size_t typeEnd = raw.find(' ', kContentType.size());
            return status + ", with a " + raw.substr(kContentType.size(), typeEnd - kContentType.size()) +
                   " body instead of XML";
        }
    }
    std::string parse = parseErrorLine(raw, descriptionMode && !watch.requestSent ? "the description" : "the answer");
    if (!parse.empty()) return parse;
    // As the window reads it: up to the first NUL byte.
    const std::string_view message(raw.c_str());
    // The window shows nothing for a silent error; a script still needs a reason.
    return message.empty() ? unknownErrorMessage() : errorBoxText(message);
}

}  // namespace

std::string errorMessage(const std::exception& error, const Redactor& redactor, const CallWatch& watch,
                         bool descriptionMode) {
    const std::string message = redactor.text(windowMessage(error, watch, descriptionMode));
    return isOwn(error) ? message : joinedLines(message);
}
