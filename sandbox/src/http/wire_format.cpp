/*
 * Lays out an answer as HTTP/1.1 bytes in a buffer the caller owns, with helpers for sending in
 * pieces and for the 100-continue handshake. The writer settles the status first, because the
 * phrase, the length line and the body all depend on it. No state is kept between calls.
 */
#include "http/wire_format.h"

#include "util/text.h"

#include <algorithm>

namespace tavrik::sandbox {

// Rounds up, so the pieces never number more than dripPieces: 45 bytes give (45 + 19) / 20 = 3,
// hence 15 pieces. The floor of 1 keeps an empty answer from giving a step of 0.
std::size_t dripPieceSize(std::size_t total) { return std::max<std::size_t>(1, (total + dripPieces - 1) / dripPieces); }

bool expectsContinue(const HttpRequest& request) {
    return equalsIgnoringAsciiCase(trimBlanks(request.header("Expect")), "100-continue");
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 421:
            return "Misdirected Request";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            // An unlisted status takes the phrase of its class: 302 gives OK, 418 Bad Request, 502
            // Internal Server Error.
            return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

void writeWireResponse(const HttpResponse& response, bool headOnly, std::string& out) {
    // A negative status counts as unset and goes out as 200.
    const int status = response.status < 0 ? 200 : response.status;
    out.clear();
    // The head is seldom longer than this: one allocation for it and the body.
    out.reserve(512 + response.body.size());
    // Appended piece by piece, so that no line is built on its own first.
    out += "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += reasonPhrase(status);
    out += "\r\n";
    for (const auto& [name, value] : response.headers) {
        // A length set by a route is dropped, since the one written below is counted from the body
        // and two could disagree.
        if (equalsIgnoringAsciiCase(name, "Content-Length")) continue;
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    // No body may follow these; every other answer gives its length.
    const bool bodiless = status == 204 || status == 304 || (status >= 100 && status < 200);
    if (!bodiless) {
        out += "Content-Length: ";
        out += std::to_string(response.body.size());
        out += "\r\n";
    }
    out += "\r\n";
    // For HEAD the length above still counts the body that is left out here.
    if (!bodiless && !headOnly) out += response.body;
}

}  // namespace tavrik::sandbox
