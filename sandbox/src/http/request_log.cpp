/*
 * Builds one request log line from fields separated by single blanks; escaping each client-sent
 * field keeps those blanks unambiguous.
 */
#include "http/request_log.h"

#include "time/date_time_text.h"

namespace tavrik::sandbox {
namespace {

std::string field(std::string_view text) { return text.empty() ? "-" : escapeForLog(text); }

}  // namespace

std::string escapeForLog(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Made unsigned first, so that bytes from 0x80 up compare as large values and the shift
        // gives a digit index from 0 to 15: a newline, 0x0a, becomes \x0a.
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && byte != '\\') {
            escaped += c;
        } else {
            escaped += "\\x";
            escaped += digits[byte >> 4];
            escaped += digits[byte & 0xf];
        }
    }
    return escaped;
}

std::string requestLogLine(TimePoint at, std::string_view method, std::string_view path, std::string_view operation,
                           int status) {
    return formatLocalDateTime(at) + " " + field(method) + " " + field(path) + " " + field(operation) + " " +
           std::to_string(status);
}

}  // namespace tavrik::sandbox
