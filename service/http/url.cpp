/*
 * Takes an http or https address apart from left to right: scheme, authority, host, port, then
 * path and query. The first part that breaks a rule ends the parse with nullopt, which
 * requireHttpUrl turns into an Error. The checks build on each other: blanks and control
 * characters are refused before anything is cut, and normalized() relies on the host rules to
 * recognise an IPv6 address.
 */
#include "http/url.h"

#include <arpa/inet.h>

#include "tavrik/errors.h"
#include "text/characters.h"

namespace tavrik {
namespace {

// A registered name or IPv4 address: unreserved and sub-delimiter characters,
// percent escapes, and non-ASCII bytes (an international name).
bool isValidRegName(std::string_view host) {
    if (host.empty()) return false;
    for (size_t i = 0; i < host.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(host[i]);
        if (c >= 0x80) continue;
        if (c == '%') {
            // Both hex digits must lie inside the host: "a%4" is refused because i + 2 equals its
            // size, 3. The loop's own ++i then steps past the second digit.
            if (i + 2 >= host.size() || !isAsciiHexDigit(host[i + 1]) || !isAsciiHexDigit(host[i + 2])) return false;
            i += 2;
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(char(c))) continue;
        if (std::string_view("-._~!$&'()*+,;=").find(char(c)) != std::string_view::npos) continue;
        return false;
    }
    return true;
}

bool isValidIpv6(const std::string& address) {
    in6_addr parsed{};
    // c_str() ends at the first NUL, but parseHttpUrl has already refused control characters, so
    // the whole address is checked.
    return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// The request line carries only ASCII, so other bytes travel percent-escaped.
std::string escapeNonAscii(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // Byte 0xC3 becomes "%C3". A '%' already in the text is copied unchanged, so existing
            // escapes are not escaped twice.
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::string Url::normalized() const {
    std::string out = scheme + "://";
    // In a parsed Url only an IPv6 host can hold a colon, since isValidRegName refuses one.
    if (host.find(':') != std::string::npos)
        out += "[" + host + "]";
    else
        out += host;
    out += ":" + std::to_string(port) + pathAndQuery;
    return out;
}

std::optional<Url> parseHttpUrl(std::string_view text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and
    // international names would be refused as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;

    const size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    Url url;
    const std::string_view scheme = text.substr(0, schemeEnd);
    if (equalsIgnoringAsciiCase(scheme, "http")) {
        url.scheme = "http";
        url.port = 80;
    } else if (equalsIgnoringAsciiCase(scheme, "https")) {
        url.scheme = "https";
        url.port = 443;
    } else {
        return std::nullopt;
    }

    std::string_view rest = text.substr(schemeEnd + 3);
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:8080" the bracket closes at index 4, so the host is "::1" and ":8080" remains
        // for the port.
        url.host = std::string(authority.substr(1, close - 1));
        if (!isValidIpv6(url.host)) return std::nullopt;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
        }
    } else {
        // Splitting at the first colon leaves an IPv6 address without brackets unusable: "fe80::1"
        // gives port text ":1", which fails the digit check.
        const size_t colon = authority.find(':');
        url.host = std::string(authority.substr(0, colon));
        if (!isValidRegName(url.host)) return std::nullopt;
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }

    // "host:" with nothing after the colon keeps the scheme's port.
    if (!portText.empty()) {
        // Five digits give at most 99999, so the sum below cannot overflow before the range check.
        if (portText.size() > 5) return std::nullopt;
        int port = 0;
        for (char c : portText) {
            if (!isAsciiDigit(c)) return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return std::nullopt;
        url.port = port;
    }

    // The fragment belongs to the reader of a document, never to the request.
    tail = tail.substr(0, tail.find('#'));
    url.pathAndQuery = escapeNonAscii(tail);
    if (url.pathAndQuery.empty() || url.pathAndQuery.front() != '/') url.pathAndQuery.insert(0, "/");
    url.text = std::string(text);
    return url;
}

Url requireHttpUrl(std::string_view text) {
    if (auto url = parseHttpUrl(text)) return *std::move(url);
    throw Error("Invalid url '" + std::string(text) + "' - only supports 'http' and 'https' schemes");
}

}  // namespace tavrik
